#pragma once
// The verdict of a verification pass and its colours.

#include <cstdint>

namespace kv::core {

enum class Verdict { Green, Yellow, Red, Neutral };

// The system colour of a button face, as the design writes system colours.
inline constexpr uint32_t kButtonFaceColor = 0x8000000F;

// Design colours (0x00BBGGRR, or the button-face system colour for Neutral).
struct VerdictColors {
  uint32_t Block;   // the verdict block
  uint32_t Window;  // the main window and the grey frame of its wide view
  uint32_t Others;  // the captions, the message line and its frame, the test result
};

VerdictColors VerdictPalette(Verdict verdict);

}  // namespace kv::core
