#pragma once
// A fresh temporary directory for one test, removed with everything in it.

#include <string>

namespace kv::test {

class TempDir {
 public:
  // name_hint becomes part of the directory name (spaces allowed).
  explicit TempDir(const std::string& nameHint = "kv test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace kv::test
