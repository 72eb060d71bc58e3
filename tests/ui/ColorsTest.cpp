/*
 * Checks the colour helpers from ui/Colors.h. A background set on a control must read back and be
 * painted, a window's colour must leave its lists' and text boxes' base alone, and design colour
 * values must map to Qt colours.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>
#include <cstdlib>

#include "ui/Colors.h"

namespace kv::test {
namespace {

QColor PaintedAt(QWidget& control, QPoint point) {
  // The fixed 40x30 size puts the sampled point (20,20) inside the control, whatever its default
  // size.
  control.resize(40, 30);
  return control.grab().toImage().pixelColor(point);
}

// Some styles shade the inside of a frame slightly.
bool CloseTo(const QColor& a, const QColor& b) {
  // Sums the per-channel differences; for example (250,4,3) against (255,0,0) gives 5+4+3=12 and
  // still passes.
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
             std::abs(a.blue() - b.blue()) <=
         12;
}

TEST(Colors, BackColorPaintsAndReadsBack) {
  QLabel label;
  QGroupBox frame;
  QListWidget list;
  QWidget window;
  for (QWidget* control : std::initializer_list<QWidget*>{&label, &frame, &list, &window}) {
    SCOPED_TRACE(control->metaObject()->className());
    ui::SetBackColor(control, ui::Rgb(255, 0, 0));
    EXPECT_EQ(ui::BackColor(control), QColor(255, 0, 0));
    // Labels, frames and plain windows paint no background of their own
    // unless told to; the colour must show, not only sit in the palette.
    EXPECT_TRUE(CloseTo(PaintedAt(*control, QPoint(20, 20)), QColor(255, 0, 0)))
        << PaintedAt(*control, QPoint(20, 20)).name().toStdString();
  }
}

TEST(Colors, AWindowsColourStaysOffItsListsAndTextBoxes) {
  QWidget window;
  auto* list = new QListWidget(&window);
  auto* text = new QLineEdit(&window);
  // Read before the window is coloured, so the checks below show that neither child took the red
  // into its Base role.
  const QColor listBase = list->palette().color(QPalette::Base);
  ui::SetBackColor(&window, ui::Rgb(255, 0, 0));
  EXPECT_EQ(list->palette().color(QPalette::Base), listBase);
  EXPECT_EQ(text->palette().color(QPalette::Base), listBase);
  // A text box's own colour, unlike its window's, does land in its Base role.
  ui::SetBackColor(text, ui::Rgb(0, 0, 0));
  EXPECT_EQ(text->palette().color(QPalette::Base), QColor(0, 0, 0));
}

TEST(Colors, DesignValues) {
  // 0x00BBGGRR: red in the lowest byte.
  EXPECT_EQ(ui::ColorFromDesign(0x0000FF), QColor(255, 0, 0));
  EXPECT_EQ(ui::ColorFromDesign(0xFF0000), QColor(0, 0, 255));
  EXPECT_EQ(ui::ColorFromDesign(ui::Rgb(0, 255, 255)), QColor(0, 255, 255));
  // kButtonFace is no RGB triple but stands for the application palette's button colour.
  EXPECT_EQ(ui::ColorFromDesign(ui::kButtonFace), QApplication::palette().color(QPalette::Button));

  QLabel label;
  ui::SetBackColor(&label, ui::Rgb(0, 255, 0));
  // A design value set after a plain colour replaces it.
  ui::SetBackColor(&label, ui::kButtonFace);
  EXPECT_EQ(ui::BackColor(&label), QApplication::palette().color(QPalette::Button));
}

}  // namespace
}  // namespace kv::test
