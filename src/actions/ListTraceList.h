#pragma once
// A route trace written straight into a list control.

#include <functional>

#include "probe/TraceList.h"

class QListWidget;

namespace kv::actions {

class ListTraceList : public probe::TraceList {
 public:
  // stopRequested is asked after every yield; the list must outlive the trace.
  ListTraceList(QListWidget& list, std::function<bool()> stopRequested);

  void Clear() override;
  void SetFontName(const std::string& name) override;
  void AddItem(const std::string& row) override;
  void SetListIndex(int index) override;
  void Yield() override;
  bool StopRequested() const override;

 private:
  QListWidget& list_;
  std::function<bool()> stopRequested_;
};

}  // namespace kv::actions
