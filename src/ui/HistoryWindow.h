#pragma once
// The history window: what connected over a period, one line per program and
// remote endpoint, from the journal. It keeps its controls to itself and
// knows no behaviour: the actions (actions/HistoryBrowser.h) fill it and
// answer what the user did through the signals below. Drawn in the look of
// the forensic window.

#include <QString>
#include <QWidget>
#include <vector>

#include "core/HistoryListing.h"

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

  // The period shown, above the list.
  void ShowPeriod(const QString& period);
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
  void FilterEdited(const QString& text);  // each change the user makes to the filter
  void MoreClicked();                      // "more": the next page
  void CsvClicked();                       // "CSV"
  void JsonLinesClicked();                 // "JSON lines"
  void QuitClicked();                      // "Quit"
  void CloseRequested();                   // closed by its frame; it closes then

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend std::vector<ControlLayout> HistoryWindowControls(HistoryWindow& window);

  QLabel* filterCaption_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
  QLabel* period_ = nullptr;
  QTreeWidget* lines_ = nullptr;
  QLabel* problem_ = nullptr;
  QLabel* status_ = nullptr;
  QPushButton* more_ = nullptr;
  QPushButton* csv_ = nullptr;
  QPushButton* jsonLines_ = nullptr;
  QPushButton* quit_ = nullptr;
};

}  // namespace kv::ui
