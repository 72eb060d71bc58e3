#include "monitor/Verdict.h"

#include <QGroupBox>
#include <QLabel>

#include "ui/Colors.h"
#include "ui/Form1.h"

namespace kv::monitor {

VerdictColors VerdictPalette(Verdict verdict) {
  switch (verdict) {
    case Verdict::Green:
      return {0x80FF80, 0x00C000, 0xC0FFC0};
    case Verdict::Yellow:
      return {0x80FFFF, 0x00C0C0, 0xC0FFFF};
    case Verdict::Red:
      return {0x8080FF, 0x0000C0, 0xC0C0FF};
    case Verdict::Neutral:
      break;
  }
  return {ui::kButtonFace, ui::kButtonFace, ui::kButtonFace};
}

void PaintVerdict(ui::Form1& form, Verdict verdict) {
  const VerdictColors colors = VerdictPalette(verdict);
  ui::SetBackColor(form.Label4, colors.Label4);
  ui::SetBackColor(&form, colors.Window);
  ui::SetBackColor(form.Frame4, colors.Window);
  QWidget* const others[] = {form.Label6,  form.Label7, form.Label15, form.Label17, form.Label18,
                             form.Label14, form.Frame1, form.Frame3,  form.Label16};
  for (QWidget* other : others) {
    ui::SetBackColor(other, colors.Others);
  }
}

}  // namespace kv::monitor
