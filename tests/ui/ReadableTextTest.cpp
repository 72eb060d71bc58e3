// What the user reads off the windows, taken from the drawn pixels: the
// lists that follow the program list stay readable although disabled, and labels show
// as much of a long host name as they hold without wrapping it away.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QListWidget>
#include <QString>
#include <cmath>
#include <string>

#include "support/Controls.h"
#include "ui/ElidedLabel.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"
#include "ui/Form10.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

// Relative luminance and contrast ratio as accessibility guidelines define them.
double Luminance(const QColor& color) {
  const auto channel = [](int value) {
    const double c = value / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(color.red()) + 0.7152 * channel(color.green()) +
         0.0722 * channel(color.blue());
}

double Contrast(const QColor& a, const QColor& b) {
  const double la = Luminance(a);
  const double lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The darkest pixel inside area: text is antialiased towards the background,
// so its own colour is the darkest one drawn.
QColor Darkest(const QImage& picture, const QRect& area) {
  QColor darkest = Qt::white;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor here = picture.pixelColor(x, y);
      if (Luminance(here) < Luminance(darkest)) darkest = here;
    }
  }
  return darkest;
}

// The rightmost column of area that holds a pixel other than background.
int InkRight(const QImage& picture, const QRect& area, const QColor& background) {
  for (int x = area.right(); x >= area.left(); --x) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
      if (picture.pixelColor(x, y) != background) return x;
    }
  }
  return -1;
}

TEST(DisabledLists, RowsReadGreyOnWhiteAndTheSelectedRowIsHighlighted) {
  ui::Form1 form;
  form.show();
  for (QListWidget* list :
       {FindControl<QListWidget>(form, kRemoteList), FindControl<QListWidget>(form, kPathList)}) {
    list->addItems({QStringLiteral("/usr/lib/firefox-esr/firefox-esr"),
                    QStringLiteral("[2001:db8::17]:443"), QStringLiteral("203.0.113.77:443")});
  }
  // The selection colour of the program list in an active window.
  const QColor highlight = FindControl<QListWidget>(form, kProgramList)
                               ->palette()
                               .color(QPalette::Active, QPalette::Highlight);

  for (QListWidget* list :
       {FindControl<QListWidget>(form, kRemoteList), FindControl<QListWidget>(form, kPathList)}) {
    SCOPED_TRACE(list->objectName().toStdString());
    // Disabled as designed: no click, no focus; it follows the program list from code.
    EXPECT_FALSE(list->isEnabled());
    list->setCurrentRow(1);
    const QImage picture = list->grab().toImage();
    const QRect row0 = list->visualItemRect(list->item(0));
    const QRect viewport = list->viewport()->geometry();
    const QColor background = picture.pixelColor(viewport.bottomRight() - QPoint(3, 3));
    EXPECT_EQ(background.name().toStdString(), "#ffffff");
    const QColor text = Darkest(picture, row0.translated(viewport.topLeft()));
    EXPECT_GE(Contrast(text, background), 4.5)
        << "text " << text.name().toStdString() << " on " << background.name().toStdString();
    // Grey, not the black of an enabled list.
    EXPECT_GT(Luminance(text), Luminance(Qt::black) + 0.05) << text.name().toStdString();
    const QRect row1 = list->visualItemRect(list->item(1)).translated(viewport.topLeft());
    EXPECT_EQ(picture.pixelColor(row1.topRight() + QPoint(-2, 2)).name().toStdString(),
              highlight.name().toStdString());
  }
}

// 60 characters, cut by word wrapping at its first hyphens before.
const QString kLongName =
    QStringLiteral("ec2-54-123-145-167.eu-west-1.compute.amazonaws.examples.test");

TEST(ElidedLabels, ForensicTargetShowsTheNameOnOneLineAndWholeAsItsToolTip) {
  ASSERT_EQ(kLongName.size(), 60);
  ui::Form10 form;
  form.show();
  ui::ElidedLabel* label6 = ui::FindControl<ui::ElidedLabel>(form, kHiddenLocaliseLink);
  const QString text = QStringLiteral("=> ") + kLongName;
  form.ShowTarget(QStringLiteral("10.213.3.2"), kLongName);
  EXPECT_EQ(label6->text(), text);
  EXPECT_FALSE(label6->TextFits());
  EXPECT_EQ(label6->toolTip(), text);
  const std::vector<QString> lines = label6->ShownLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("=> ec2-54-123-145-167.eu-west")))
      << lines[0].toStdString();
  EXPECT_TRUE(lines[0].endsWith(QChar(0x2026))) << lines[0].toStdString();

  // Drawn: the name runs on to the label's right end, on its one line.
  const QImage picture = label6->grab().toImage();
  const QColor background = picture.pixelColor(picture.width() - 1, picture.height() - 1);
  const int right = InkRight(picture, picture.rect(), background);
  EXPECT_GT(right, picture.width() * 9 / 10)
      << "ink ends at " << right << " of " << picture.width();

  // A name that fits is drawn as a plain label draws it, without a tool-tip.
  form.ShowTarget(QStringLiteral("10.213.3.2"), QStringLiteral("10.213.3.2"));
  EXPECT_TRUE(label6->TextFits());
  EXPECT_TRUE(label6->toolTip().isEmpty());
  EXPECT_EQ(label6->ShownLines(), std::vector<QString>{QStringLiteral("=> 10.213.3.2")});
}

TEST(ElidedLabels, MessageLineKeepsTheInstructionTextAndCutsAnOverlongName) {
  ui::Form1 form;
  form.show();
  // The instruction text is designed to fill the label: it must show whole.
  EXPECT_TRUE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->TextFits());
  EXPECT_TRUE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->toolTip().isEmpty());

  const QString prefix = QStringLiteral("This process is acceding to the remote computer:  ");
  const struct {
    QString text;
    bool fits;
  } cases[] = {
      // A name with nowhere to wrap, longer than the whole label.
      {prefix + QString(240, QLatin1Char('a')) + QStringLiteral(".example.test"), false},
      // The 60-character name wraps at its hyphens onto the label's lines.
      {prefix + kLongName, true},
  };
  for (const auto& [text, fits] : cases) {
    SCOPED_TRACE(text.toStdString());
    FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->setText(text);
    EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->TextFits(), fits);
    const QFontMetrics metrics(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->font());
    const std::vector<QString> lines =
        FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->ShownLines();
    ASSERT_FALSE(lines.empty());
    const int lineHeight = metrics.height() + metrics.leading();
    EXPECT_LE(
        static_cast<int>(lines.size()) * lineHeight - metrics.leading(),
        std::max(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->contentsRect().height(),
                 lineHeight));
    for (const QString& line : lines) {
      EXPECT_LE(metrics.horizontalAdvance(line),
                FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->contentsRect().width())
          << line.toStdString();
    }
    if (FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->TextFits()) {
      EXPECT_TRUE(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->toolTip().isEmpty());
      EXPECT_EQ(lines.back().right(10), text.right(10));
    } else {
      EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->toolTip(), text);
      EXPECT_TRUE(lines.back().endsWith(QChar(0x2026)));
    }
  }
}

}  // namespace
}  // namespace kv::test
