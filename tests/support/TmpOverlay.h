#pragma once
// Another directory shown as /tmp where a test runs the program, with the
// build still in reach.
//
// A test that shows the program a /tmp of its own binds that directory over
// /tmp in a mount namespace of its test host (one made for the calling
// thread, see Netns::SetHosts). A build that lies under /tmp, as a checkout
// in /tmp has it, would vanish with the rest of /tmp, and with it the
// helpers the program starts. The build's directory is therefore bound back
// at its own path inside the new /tmp.

#include <string>

namespace kv::test {

// Binds dir over /tmp in the calling thread's mount namespace, keeping this
// build's directory where it was. Returns an empty text, or what failed and
// why.
std::string BindOverTmp(const std::string& dir);

}  // namespace kv::test
