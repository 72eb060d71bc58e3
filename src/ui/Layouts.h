#pragma once
// The inventory of each window, row for row as the windows were designed.

#include <vector>

#include "ui/ControlLayout.h"

namespace kv::ui {

class Form1;
class Form10;
class Form11;
class HistoryWindow;

extern const WindowSpec kForm1Window;
extern const WindowSpec kForm10Window;
extern const WindowSpec kForm11Window;
extern const WindowSpec kHistoryWindowSpec;

std::vector<ControlLayout> Form1Controls(Form1& form);
std::vector<ControlLayout> Form10Controls(Form10& form);
std::vector<ControlLayout> Form11Controls(Form11& form);
std::vector<ControlLayout> HistoryWindowControls(HistoryWindow& window);

// The hidden introductory paragraph of Form1 (Label8).
extern const char* const kIntroductionText;
// The notice line of the about panel (lblCopyright).
extern const char* const kCopyrightText;

}  // namespace kv::ui
