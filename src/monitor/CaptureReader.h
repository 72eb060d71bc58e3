#pragma once
// Reading the capture file line by line.
//
// The capture helper writes a new file and renames it over the old one, so
// the file opened here stays one whole snapshot however long the reading
// takes, even if a newer capture replaces it meanwhile.

#include <cstddef>
#include <fstream>
#include <string>
#include <vector>

namespace kv::monitor {

class CaptureReader {
 public:
  // Lines longer than this are cut to it; the rest of such a line is skipped
  // without being kept, so a file without line breaks cannot exhaust memory.
  // A capture row is well under 200 characters.
  static constexpr size_t kMaxLineLength = 4096;

  // Opens path for reading. False when it is missing, unreadable, or not a
  // regular file (a pipe or device there would block or never end).
  bool Open(const std::string& path);

  // The next line without its CR LF or LF; an empty line at the end of the
  // file. False when nothing was left to read.
  bool ReadLine(std::string* line);

  // True once every byte of the file has been read. An empty file is at its
  // end at once.
  bool AtEnd();

 private:
  bool Fill();

  std::ifstream file_;
  std::vector<char> buffer_;
  size_t position_ = 0;
  size_t filled_ = 0;
};

}  // namespace kv::monitor
