#include "ui/HelpText.h"

namespace kv::ui {

const char* const kHelpText = "Aide\r\n";

}  // namespace kv::ui
