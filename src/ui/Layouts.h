#pragma once
// The inventory of each window, row for row as the windows were designed.

#include <vector>

#include "ui/ControlLayout.h"

namespace kv::ui {

class Form1;
class Form10;
class Form11;

extern const WindowSpec kForm1Window;
extern const WindowSpec kForm10Window;
extern const WindowSpec kForm11Window;

std::vector<ControlLayout> Form1Controls(Form1& form);
std::vector<ControlLayout> Form10Controls(Form10& form);
std::vector<ControlLayout> Form11Controls(Form11& form);

// The hidden introductory paragraph of Form1 (Label8).
extern const char* const kIntroductionText;
// The notice line of the about panel (lblCopyright).
extern const char* const kCopyrightText;

}  // namespace kv::ui
