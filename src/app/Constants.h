#pragma once
// Built-in addresses of the program.

namespace kv::app {

// Probed with one echo request at start-up to decide whether we are online.
inline constexpr const char* kReferenceHost = "www.kelvaro.net";
// The product home page; "/index1.html" under it is shown inside the window.
inline constexpr const char* kHomePage = "http://www.kelvaro.net";

}  // namespace kv::app
