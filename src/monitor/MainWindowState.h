#pragma once
// The record of the main window's session: what the monitor found and what
// the user selected. The application owns it; the monitor writes the
// verification's part, the actions the selection and the alert reset.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/CaptureReport.h"
#include "core/SeenConnections.h"

namespace kv::monitor {

struct MainWindowState {
  QString CapturePath;       // the capture file in the temporary directory
  bool Online = false;       // the reference host answered the echo test
  bool WatchPaused = false;  // "II" pressed: verdict colours are not applied
  // When watch mode was last switched on ("ON"), seconds since 1970 UTC;
  // none before the first "ON". The history opens on the period since then.
  std::optional<int64_t> WatchOnSince;
  int16_t AlertCount = 0;  // external established connections in this pass
  int16_t AlertPeak = 0;   // highest AlertCount since start or the last reset
  QString ScanProcessId;   // working values of the verification
  QString ScanRemoteEndpoint;
  QString MatchedProcessName;  // last process taken from the process inventory
  QString MatchedProcessPath;
  bool OwnProcessMatched = false;
  QString SelectedProcessId;  // selection values of the main window
  // When the selected row's process started, as the lists recorded it: with
  // SelectedProcessId it names the process listed, even if the identifier
  // has been reused since.
  std::optional<uint64_t> SelectedProcessStartTime;
  QString SelectedProcessName;
  // What the lists show, row by row: the monitor fills it with the window's
  // lists, and the commands on a selected row read it.
  core::SeenConnections Listed;
  // The connection of the row last chosen, as it was listed.
  std::optional<core::ListedConnection> SelectedConnection;
  // The capture helper's report of the last check that gave one.
  std::shared_ptr<const core::CaptureReport> LastCapture;
};

}  // namespace kv::monitor
