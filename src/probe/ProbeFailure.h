#pragma once
// Work of the probe that could not be done, and why. The probe shows
// nothing: it hands this to its caller, whose window tells the user.

#include <string>

#include "platform/Status.h"

namespace kv::probe {

struct ProbeFailure {
  // No way of sending echo requests is available here at all; why says why.
  bool echoNotOpened = false;
  // Otherwise the work not done, to follow "cannot ": "trace the route to
  // x", "look up the names of the routers".
  std::string what;
  platform::Status why;
};

}  // namespace kv::probe
