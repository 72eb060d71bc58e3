#pragma once
// Values that live for the whole run and are shared by the windows. Owned by
// the application object and passed by reference.

#include <QString>
#include <cstdint>

namespace kv::monitor {

struct ProgramValues {
  QString SelectedRemoteAddress;  // remote address of the selected connection
  QString RemoteHostName;         // name found by the last answered "target"
};

}  // namespace kv::monitor
