#pragma once
// The behaviour of the history window: what connected over a period, read
// from the user's journal off the window's thread, a page at a time, the
// filter applied as the user types, and the lines' journal rows exported as
// CSV or JSON lines. It owns its HistoryWindow.
//
// The window never waits for the journal: each question goes to the reader
// (monitor/HistoryReader.h) and its answer is shown when it comes, unless
// the user asked something else meanwhile. A journal that cannot be opened
// is said in the window in place of the list, never shown as an empty one.

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>

#include "core/HistoryListing.h"
#include "monitor/HistoryReader.h"
#include "platform/MessageBox.h"
#include "ui/HistoryWindow.h"

namespace kv::actions {

enum class HistoryFormat { Csv, JsonLines };

// What a failed export says, then ": " and why.
inline constexpr const char* kHistoryExportFailed = "The history was not exported";

class HistoryBrowser : public QObject {
  Q_OBJECT
 public:
  // Creates the window (not shown yet) and asks for the first page of the
  // period from `from` to `to` (seconds since 1970 UTC). Its boxes belong to
  // the window (made with messages.ForWindow).
  HistoryBrowser(platform::MessageBoxService& messages, int64_t from, int64_t to);
  ~HistoryBrowser() override;

  ui::HistoryWindow& Window() { return *window_; }
  // True from "Quit" on: the window is gone for the user.
  bool IsUnloaded() const { return unloaded_; }

  // A new period, shown in the window, the filter kept: the list starts over.
  void ShowPeriod(int64_t from, int64_t to);
  // The user changed the period in the window: the list starts over.
  void SetPeriod(int64_t from, int64_t to);
  // The filter box changed: the list starts over with the lines holding text.
  void SetFilter(const std::string& text);
  // "more": the next page, when the last one was full.
  void LoadMore();
  // Writes the journal rows behind the question's lines (every page) to
  // path; emits Exported once written, or said in a box why not.
  void Export(const std::string& path, HistoryFormat format);
  // "Quit", or closing the window by its frame.
  void Unload();

 signals:
  // An answer was shown (a page, or the journal's failure).
  void Answered();
  // An export ended: written, or its failure said.
  void Exported(bool written);

 private:
  void Ask(const core::HistoryQuery& query);
  void TakeGroups(uint64_t ticket, int64_t offset, const platform::Status& read,
                  const std::vector<core::HistoryGroup>& groups);
  // The save dialog, then Export.
  void ChooseAndExport(HistoryFormat format);
  void ExportFailed(const std::string& why);

  std::unique_ptr<ui::HistoryWindow> window_;
  std::unique_ptr<platform::MessageBoxService> messages_;
  core::HistoryListing listing_;
  bool pageAsked_ = false;  // a page of the current question is on its way
  bool unloaded_ = false;
  // Last: destroyed first, so no answer is read for a browser on its way out.
  monitor::HistoryReader reader_{*this};
};

}  // namespace kv::actions
