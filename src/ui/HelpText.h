#pragma once
// The help text of the help window, lines separated by CR LF.

namespace kv::ui {

extern const char* const kHelpText;

}  // namespace kv::ui
