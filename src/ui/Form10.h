#pragma once
// The forensic trace window. It keeps its controls to itself: its behaviour
// (load, "start", "save  Log", "Quit") is connected by the actions through
// the signals and methods below.

#include <QString>
#include <QWidget>
#include <vector>

#include "ui/ElidedLabel.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace kv::ui {

struct ControlLayout;

class Form10 : public QWidget {
  Q_OBJECT
 public:
  explicit Form10(QWidget* parent = nullptr);
  ~Form10() override;

  // The remote computer the window is about: address in TextIP (hidden, as
  // designed), "=> " and shownName in Label6.
  void ShowTarget(const QString& address, const QString& shownName);

  // The trace rows in List1. A trace that starts takes the rows of an
  // earlier one away and draws its rows in Arial at the list's designed
  // size; each row added is selected and scrolled into view; a changed row
  // keeps its place (an index without a row changes nothing).
  void TraceStarted();
  void AddTraceRow(const QString& row);
  void ChangeTraceRow(int index, const QString& row);
  // Selects the last row, as saving the rows one by one leaves the list.
  void SelectLastTraceRow();

 signals:
  void StartClicked();    // Command3, "start"
  void SaveClicked();     // Command4, "save  Log"
  void QuitClicked();     // Command2, "Quit"
  void CloseRequested();  // closed by its frame (or close()); it closes then

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  friend std::vector<ControlLayout> Form10Controls(Form10& form);

  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QPushButton* Command3 = nullptr;
  QPushButton* Command4 = nullptr;
  QPushButton* Cmd_IPDNS = nullptr;
  QPushButton* CommandTrace = nullptr;
  QPushButton* Cmd_DoPing = nullptr;
  QListWidget* List1 = nullptr;
  QLineEdit* Text2 = nullptr;
  QLineEdit* TextIP = nullptr;
  QLabel* Picture1 = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label2 = nullptr;
  QLabel* Label3 = nullptr;
  QLabel* Label4 = nullptr;
  QLabel* Label5 = nullptr;
  ElidedLabel* Label6 = nullptr;  // "=> " and the remote computer, on one line
  QLabel* Label7 = nullptr;
  QLabel* Label12 = nullptr;
};

}  // namespace kv::ui
