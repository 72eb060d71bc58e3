/*
 * Binds the main window's row-change and program-click signals to handlers that move the other
 * lists to the chosen row and copy that row's listed connection into the shared selection state.
 * RowChanged dispatches by column. Every handler runs FollowRow first, and the remote handler then
 * also records the address and the program name.
 */
#include "actions/SelectionLinkage.h"

#include "core/Endpoint.h"

namespace kv::actions {

using ui::ConnectionColumn;

SelectionLinkage::SelectionLinkage(ui::Form1& form, monitor::MainWindowState& state,
                                   monitor::ProgramValues& values)
    : form_(form), state_(state), values_(values) {
  // The row the signal carries is dropped, because each handler rereads its own list's current
  // row.
  connect(&form_, &ui::Form1::RowChanged, this,
          [this](ConnectionColumn column, int /*row*/) { RowChanged(column); });
  connect(&form_, &ui::Form1::SelectedProgramClicked, this, &SelectionLinkage::ProgramRowChosen);
}

void SelectionLinkage::RowChanged(ConnectionColumn column) {
  switch (column) {
    case ConnectionColumn::Program:
      ProgramRowChosen();
      break;
    case ConnectionColumn::Remote:
      RemoteRowChosen();
      break;
    case ConnectionColumn::Path:
      PathRowChosen();
      break;
    // A change in the hidden identifier list starts nothing, so the last step of FollowRow never
    // chains further.
    case ConnectionColumn::ProcessId:
      break;
  }
}

void SelectionLinkage::FollowRow(int row, ConnectionColumn first, ConnectionColumn second) {
  form_.SelectRow(first, row);
  form_.SelectRow(second, row);
  form_.SelectRow(ConnectionColumn::ProcessId, row);
  // What the row shows is read from what was listed, never from the lists.
  const core::ListedConnection* connection = state_.Listed.ConnectionAt(row);
  // A row with no listed connection clears all three values rather than leaving the previous row's
  // values in place.
  state_.SelectedProcessId =
      connection != nullptr ? QString::fromStdString(connection->ProcessId) : QString();
  state_.SelectedProcessStartTime =
      connection != nullptr ? connection->StartTime : std::optional<uint64_t>();
  state_.SelectedConnection =
      connection != nullptr ? std::optional(*connection) : std::optional<core::ListedConnection>();
}

void SelectionLinkage::ProgramRowChosen() {
  FollowRow(form_.CurrentRow(ConnectionColumn::Program), ConnectionColumn::Path,
            ConnectionColumn::Remote);
  form_.ShowMessage(QString());
}

void SelectionLinkage::RemoteRowChosen() {
  const int row = form_.CurrentRow(ConnectionColumn::Remote);
  FollowRow(row, ConnectionColumn::Program, ConnectionColumn::Path);
  const core::ListedConnection* connection = state_.Listed.ConnectionAt(row);
  values_.SelectedRemoteAddress = QString::fromStdString(
      connection != nullptr ? core::EndpointHost(connection->Endpoint) : std::string());
  // The name comes from ListedAt, not ConnectionAt, and it is left empty when that lookup finds
  // nothing.
  const core::ListedConnection* program = state_.Listed.ListedAt(row);
  state_.SelectedProcessName =
      program != nullptr ? QString::fromStdString(program->Name) : QString();
}

void SelectionLinkage::PathRowChosen() {
  FollowRow(form_.CurrentRow(ConnectionColumn::Path), ConnectionColumn::Program,
            ConnectionColumn::Remote);
}

}  // namespace kv::actions
