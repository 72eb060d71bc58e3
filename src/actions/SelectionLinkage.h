#pragma once
// Keeps the four connection lists of the main window on the same row and
// records the selection values from that row.
//
// The lists behave as list boxes do: setting a row from code raises the
// list's handler only when the row changes, so the handlers run nested and
// the chain stops once every list shows the same row. A user's click on the
// row already shown raises List1_Click alone.

#include <QObject>

#include "ui/Form1.h"
#include "ui/ProgramValues.h"

namespace kv::actions {

class SelectionLinkage : public QObject {
  Q_OBJECT
 public:
  SelectionLinkage(ui::Form1& form, ui::ProgramValues& values);

  // Each handler works on the row now selected in its own list.
  // List1_Click: the other lists follow; SelectedProcessId; Label14 emptied.
  void List1_Click();
  // List3_Click: the other lists follow; SelectedRemoteAddress,
  // SelectedProcessName and SelectedProcessId from the row.
  void List3_Click();
  // List4_Click: the other lists follow; SelectedProcessId.
  void List4_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void List1_Clicked();
  // What every handler does first: the two other visible lists follow in
  // this order (each may raise its own handler), then the hidden List2, and
  // SelectedProcessId is taken from the row.
  void FollowRow(int row, QListWidget* first, QListWidget* second);

  ui::Form1& form_;
  ui::ProgramValues& values_;
  // List1's row when the mouse went down on it: a click that did not change
  // the row raises no row change, only the click.
  int rowAtPress_ = -1;
};

}  // namespace kv::actions
