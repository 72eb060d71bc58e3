#pragma once
// The verdict colours of the main window and the twelve controls that carry
// them.

#include <cstdint>

namespace kv::ui {
class Form1;
}

namespace kv::monitor {

enum class Verdict { Green, Yellow, Red, Neutral };

// Design colours (0x00BBGGRR, or the button-face system colour for Neutral).
struct VerdictColors {
  uint32_t Label4;  // the verdict block
  uint32_t Window;  // Form1 and Frame4
  uint32_t Others;  // Label6, Label7, Label15, Label17, Label18, Label14, Frame1, Frame3, Label16
};

VerdictColors VerdictPalette(Verdict verdict);

// Sets the back colour of all twelve controls.
void PaintVerdict(ui::Form1& form, Verdict verdict);

}  // namespace kv::monitor
