#pragma once
// Keeps the four connection lists of the main window on the same row and
// records the selection values from that row.
//
// The lists behave as list boxes do: setting a row from code raises the
// list's handler only when the row changes, so the handlers run nested and
// the chain stops once every list shows the same row. A user's click on the
// row already shown raises ProgramRowChosen alone.

#include <QObject>

#include "monitor/MainWindowState.h"
#include "monitor/ProgramValues.h"
#include "ui/Form1.h"

namespace kv::actions {

class SelectionLinkage : public QObject {
  Q_OBJECT
 public:
  SelectionLinkage(ui::Form1& form, monitor::MainWindowState& state,
                   monitor::ProgramValues& values);

  // Each handler works on the row now selected in its own list.
  // A program row: the other lists follow; SelectedProcessId; the message
  // line emptied.
  void ProgramRowChosen();
  // A remote address row: the other lists follow; SelectedRemoteAddress,
  // SelectedProcessName and SelectedProcessId from the row.
  void RemoteRowChosen();
  // A path row: the other lists follow; SelectedProcessId.
  void PathRowChosen();

 private:
  void RowChanged(ui::ConnectionColumn column);
  // What every handler does first: the two other visible lists follow in
  // this order (each may raise its own handler), then the hidden identifier
  // list, and SelectedProcessId is taken from the row.
  void FollowRow(int row, ui::ConnectionColumn first, ui::ConnectionColumn second);

  ui::Form1& form_;
  monitor::MainWindowState& state_;
  monitor::ProgramValues& values_;
};

}  // namespace kv::actions
