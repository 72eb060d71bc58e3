#include <QDateTimeEdit>
#include <QTreeWidget>

#include "ui/Colors.h"
#include "ui/HistoryWindow.h"
#include "ui/Layouts.h"

namespace kv::ui {

// The forensic window's look: its width, font, black list and buttons.
const WindowSpec kHistoryWindowSpec{"Kelvaro - History", 8805, 4440, 2970, 2325, kMsSansSerif825};

std::vector<ControlLayout> HistoryWindowControls(HistoryWindow& w) {
  constexpr uint32_t none = kNoColor;
  constexpr uint32_t black = Rgb(0, 0, 0);
  constexpr uint32_t white = Rgb(255, 255, 255);
  // Make(member), name, container, {left, top, width, height}, caption or text,
  // state, back colour, text colour, font, tab index. The first row lies on top.
  // clang-format off
  return {
      {Make(w.filterCaption_), "FilterCaption", nullptr, {60, 75, 555, 225}, "Filter:", 0, none, none, kWindowFont, -1},
      {Make(w.filterBox_), "FilterBox", nullptr, {630, 30, 2070, 300}, "", 0, none, none, kWindowFont, 0},
      {Make(w.fromCaption_), "FromCaption", nullptr, {2820, 75, 405, 225}, "from", 0, none, none, kMsSansSerif825Bold, -1},
      {Make(w.from_), "FromTime", nullptr, {3240, 30, 2235, 300}, "", 0, none, none, kWindowFont, 1},
      {Make(w.toCaption_), "ToCaption", nullptr, {5550, 75, 240, 225}, "to", 0, none, none, kMsSansSerif825Bold, -1},
      {Make(w.to_), "ToTime", nullptr, {5820, 30, 2235, 300}, "", 0, none, none, kWindowFont, 2},
      {Make(w.utcCaption_), "UtcCaption", nullptr, {8130, 75, 615, 225}, "UTC", 0, none, none, kMsSansSerif825Bold, -1},
      {Make(w.problem_), "ProblemLabel", nullptr, {-15, 390, 8820, 3510}, "", 0, black, white, kSystem975Bold, -1},
      {Make(w.lines_), "HistoryList", nullptr, {-15, 390, 8820, 3510}, "", 0, black, white, kWindowFont, 3},
      {Make(w.status_), "StatusLabel", nullptr, {60, 4020, 3840, 225}, "", 0, none, none, kWindowFont, -1},
      {Make(w.more_), "MoreButton", nullptr, {3990, 3960, 1035, 420}, "more", 0, none, none, kWindowFont, 4},
      {Make(w.csv_), "CsvButton", nullptr, {5085, 3960, 1035, 420}, "CSV", 0, none, none, kWindowFont, 5},
      {Make(w.jsonLines_), "JsonLinesButton", nullptr, {6180, 3960, 1035, 420}, "JSON lines", 0, none, none, kWindowFont, 6},
      {Make(w.quit_), "QuitButton", nullptr, {8235, 3960, 570, 420}, "Quit", 0, none, none, kMsSansSerif825Bold, 7},
  };
  // clang-format on
}

}  // namespace kv::ui
