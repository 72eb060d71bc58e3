#pragma once
// A trace list that records every call in order, and can ask the trace to
// stop once it holds a given number of rows.

#include <string>
#include <vector>

#include "probe/TraceList.h"

namespace kv::test {

class RecordingTraceList : public probe::TraceList {
 public:
  void Clear() override {
    calls.push_back("clear");
    rows.clear();
  }
  void SetFontName(const std::string& name) override { calls.push_back("font " + name); }
  void AddItem(const std::string& row) override {
    calls.push_back("add " + row);
    rows.push_back(row);
  }
  void SetListIndex(int index) override {
    calls.push_back("select " + std::to_string(index));
    selected = index;
  }
  void Yield() override { calls.push_back("yield"); }
  bool StopRequested() const override {
    return stopAfterRows >= 0 && static_cast<int>(rows.size()) >= stopAfterRows;
  }

  std::vector<std::string> calls;
  std::vector<std::string> rows;
  int selected = -1;
  int stopAfterRows = -1;  // -1: never
};

}  // namespace kv::test
