#pragma once
// The history window: what connected over a period, one line per program and
// remote endpoint, from the journal. It keeps its controls to itself and
// knows no behaviour: the actions (actions/HistoryBrowser.h) fill it and
// answer what the user did through the signals below. Drawn in the look of
// the forensic window.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "core/HistoryListing.h"

class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace kv::ui {

struct ControlLayout;

class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  explicit HistoryWindow(QWidget* parent = nullptr);
  ~HistoryWindow() override;

  // The period shown in its two time boxes (UTC), seconds since 1970; the
  // user may change either (PeriodEdited).
  void ShowPeriod(int64_t from, int64_t to);
  // Empties the list; AddLines appends lines after those shown, suspicious
  // ones in red, "new" in the last column.
  void ClearLines();
  void AddLines(const std::vector<core::HistoryLine>& lines);
  // What cannot be shown (a journal that cannot be opened), written over the
  // list in its place; an empty text gives the list back.
  void ShowProblem(const QString& problem);
  // The line under the list: how many lines, whether more are being read.
  void ShowStatus(const QString& status);
  void EnableMore(bool enabled);
  void EnableExports(bool enabled);

 signals:
  void FilterEdited(const QString& text);       // each change the user makes to the filter
  void PeriodEdited(int64_t from, int64_t to);  // each change the user makes to a time
  void MoreClicked();                           // "more": the next page
  void CsvClicked();                            // "CSV"
  void JsonLinesClicked();                      // "JSON lines"
  void QuitClicked();                           // "Quit"
  void CloseRequested();                        // closed by its frame; it closes then

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend std::vector<ControlLayout> HistoryWindowControls(HistoryWindow& window);

  QLabel* filterCaption_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
  QLabel* fromCaption_ = nullptr;
  QDateTimeEdit* from_ = nullptr;
  QLabel* toCaption_ = nullptr;
  QDateTimeEdit* to_ = nullptr;
  QLabel* utcCaption_ = nullptr;
  QTreeWidget* lines_ = nullptr;
  QLabel* problem_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* more_ = nullptr;
  QPushButton* csv_ = nullptr;
  QPushButton* jsonLines_ = nullptr;
  QPushButton* quit_ = nullptr;
};

}  // namespace kv::ui
