// Places, stacking, fonts and pictures of the windows as they show on screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <memory>

#include "support/Controls.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"
#include "ui/Form10.h"
#include "ui/Form11.h"
#include "ui/Pictures.h"
#include "ui/Twips.h"
#include "ui/WebBrowser.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

int PxX(const QWidget& w, int twips) { return ui::TwipsToPixels(twips, w.logicalDpiX()); }
int PxY(const QWidget& w, int twips) { return ui::TwipsToPixels(twips, w.logicalDpiY()); }

TEST(Layout, PlacesFollowTheScreensDpi) {
  ui::Form1 form;
  EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->geometry(),
            QRect(QPoint(PxX(form, 450), PxY(form, 420)),
                  QPoint(PxX(form, 2145) - 1, PxY(form, 1650) - 1)));
  // The program list and the width toggle touch in the design; rounding must not open a gap.
  EXPECT_EQ(FindControl<QListWidget>(form, kProgramList)->geometry().right() + 1,
            FindControl<QPushButton>(form, kWidthButton)->geometry().left());
  // Places inside a frame are relative to the frame.
  EXPECT_EQ(FindControl<kv::ui::ElidedLabel>(form, kMessageLine)->pos(),
            QPoint(PxX(form, 60), PxY(form, 90)));
  EXPECT_EQ(form.height(), PxY(form, 2595));
}

// What is actually painted at the centre of a control, seen from its window.
QWidget* TopmostAt(QWidget& window, const QWidget* control) {
  const QPoint centre = control->mapTo(&window, control->rect().center());
  return window.childAt(centre);
}

bool IsOrContains(const QWidget* outer, const QWidget* inner) {
  return inner != nullptr && (inner == outer || outer->isAncestorOf(inner));
}

TEST(Layout, StackingAsDesigned) {
  ui::Form1 form1;
  form1.show();
  // A label lies under the frames and lists drawn over it.
  EXPECT_TRUE(IsOrContains(FindControl<QGroupBox>(form1, kMessageFrame),
                           TopmostAt(form1, FindControl<QLabel>(form1, kDiskLocationCaption))));
  // The instruction frame covers the grey verdict frame beside it.
  EXPECT_TRUE(IsOrContains(FindControl<QGroupBox>(form1, kMessageFrame),
                           TopmostAt(form1, FindControl<QGroupBox>(form1, kMessageFrame))));
  EXPECT_TRUE(IsOrContains(FindControl<QPushButton>(form1, kKillButton),
                           TopmostAt(form1, FindControl<QPushButton>(form1, kKillButton))));
  EXPECT_TRUE(
      IsOrContains(FindControl<kv::ui::ElidedLabel>(form1, kMessageLine),
                   TopmostAt(form1, FindControl<kv::ui::ElidedLabel>(form1, kMessageLine))));

  auto form11 = std::make_unique<ui::Form11>();
  form11->show();
  // The about panel covers the client area; the text and the check box sit on it.
  for (const char* name : {kHelpTextBox, kShowEndCheck, kHelpQuitButton}) {
    const QWidget* control = ui::FindControl<QWidget>(*form11, name);
    EXPECT_TRUE(IsOrContains(control, TopmostAt(*form11, control))) << name;
  }
}

TEST(Layout, ControlsOutsideTheirContainerAreClipped) {
  ui::Form1 form;
  // The grey frame's "localise" lies beyond its right edge, and the hidden "+++" above
  // the window.
  EXPECT_FALSE(FindControl<QGroupBox>(form, kVerdictFrame)
                   ->rect()
                   .intersects(FindControl<QLabel>(form, kLocaliseLink)->geometry()));
  EXPECT_LT(form.findChild<QWidget*>(kHiddenTraceButton)->geometry().top(), 0);
  EXPECT_GT(FindControl<QPushButton>(form, kProcessLookUpButton)->geometry().top(), form.height());
}

// The controls whose painted area falls inside the client area.
QSet<QString> ShownInside(QWidget& window) {
  QSet<QString> shown;
  for (QWidget* control : window.findChildren<QWidget*>()) {
    if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_")) ||
        !control->isVisibleTo(&window)) {
      continue;
    }
    const QRect onWindow(control->mapTo(&window, QPoint(0, 0)), control->size());
    const QRect visible = onWindow.intersected(window.rect());
    const QWidget* parent = control->parentWidget();
    const QRect inParent(parent->mapTo(&window, QPoint(0, 0)), parent->size());
    if (!visible.intersected(inParent).isEmpty()) {
      shown.insert(control->objectName());
    }
  }
  return shown;
}

TEST(Layout, NarrowViewShowsTheStripOnly) {
  const QSet<QString> strip = {
      kProgramList,      kProgramCaption, kNarrowLocationButton, kNarrowProcessInfoButton,
      kNarrowKillButton, kWatchButton,    kNarrowQuitButton,     kWidthButton};
  struct Case {
    bool online;
    QString panel;
  };
  for (const Case& c : {Case{false, kOfflinePanel}, Case{true, kBrowser}}) {
    SCOPED_TRACE(c.panel.toStdString());
    ui::Form1 form;
    FindControl<kv::ui::WebBrowser>(form, kBrowser)->setVisible(c.online);
    FindControl<QLabel>(form, kOfflinePanel)->setVisible(!c.online);
    form.SetWidthTwips(2440);
    QSet<QString> expected = strip;
    expected.insert(c.panel);
    EXPECT_EQ(ShownInside(form), expected);
    // Whole buttons, not slivers: every strip button can be clicked.
    for (const QString& name : strip) {
      auto* control = form.findChild<QWidget*>(name);
      EXPECT_GE(form.width() - control->geometry().left(), control->width() * 3 / 4)
          << name.toStdString();
    }
  }
}

TEST(Layout, WidthInTwipsRoundTrips) {
  ui::Form1 form;
  const int height = form.height();
  EXPECT_EQ(form.WidthTwips(), 10820);
  form.SetWidthTwips(2440);
  EXPECT_EQ(form.WidthTwips(), 2440);
  EXPECT_EQ(form.width(), PxX(form, ui::Form1::ClientWidthTwips(2440)));
  form.SetWidthTwips(10820);
  EXPECT_EQ(form.WidthTwips(), 10820);
  EXPECT_EQ(form.height(), height);
  // The wide view is the window as it was designed, less at most a pixel.
  EXPECT_NEAR(form.width(), PxX(form, 10740), 1);
  // A width the program did not set is read from the window as it is.
  form.setFixedWidth(form.width() / 2);
  EXPECT_NE(form.WidthTwips(), 10820);
  EXPECT_NE(form.WidthTwips(), 2440);
  EXPECT_NEAR(form.WidthTwips(), 10740 / 2 + 100, 30);
}

TEST(Layout, DesignFontsMapToInstalledLookAlikes) {
  ui::Form1 form1;
  ui::Form10 form10;
  struct Case {
    const QWidget* control;
    const char* family;
    int weight;
  };
  for (const Case& c : {
           Case{&form1, "Liberation Sans", QFont::Bold},  // the window font, Arial 6 bold
           Case{FindControl<QPushButton>(form1, kTargetButton), "Liberation Sans", QFont::Black},
           Case{FindControl<QLabel>(form1, kVersionLabel), "Liberation Sans", QFont::Bold},
           Case{FindControl<QLineEdit>(form1, kSlogan), "Comic Neue", QFont::Bold},
           Case{FindControl<kv::ui::ElidedLabel>(form1, kMessageLine), "DejaVu Sans",
                QFont::Normal},
           Case{FindControl<QGroupBox>(form1, kMessageFrame), "DejaVu Serif", QFont::Normal},
           Case{FindControl<QLabel>(form1, kHiddenLocaliseLink), "DejaVu Serif", QFont::Bold},
           Case{FindControl<QListWidget>(form1, kProgramList), "Liberation Sans",
                QFont::Bold},  // no font of its own
           Case{ui::FindControl<QLabel>(form10, kForensicNameBlock), "DejaVu Sans",
                QFont::Bold},  // System
       }) {
    SCOPED_TRACE(c.control->objectName().toStdString());
    EXPECT_EQ(QFontInfo(c.control->font()).family(), QString::fromLatin1(c.family));
    EXPECT_EQ(c.control->font().weight(), c.weight);
  }
  EXPECT_TRUE(FindControl<QLabel>(form1, kHiddenLocaliseLink)->font().underline());
  EXPECT_FALSE(FindControl<kv::ui::ElidedLabel>(form1, kMessageLine)->font().underline());
  EXPECT_DOUBLE_EQ(form1.font().pointSizeF(), 6.0);
  // A control inside a frame without a font of its own takes the window's,
  // not the frame's.
  EXPECT_EQ(FindControl<QPushButton>(form1, kAlertResetButton)->font(), form1.font());
}

TEST(Layout, PicturesAndIcon) {
  ui::Form1 form1;
  ui::Form10 form10;
  auto form11 = std::make_unique<ui::Form11>();
  EXPECT_EQ(FindControl<QLabel>(form1, kLogo)->pixmap().size(), QSize(141, 61));
  EXPECT_EQ(ui::FindControl<QLabel>(form10, kForensicLogo)->pixmap().size(), QSize(141, 61));
  EXPECT_TRUE(ui::FindControl<QLabel>(*form11, kHelpLogo)->hasScaledContents());
  EXPECT_EQ(ui::FindControl<QLabel>(*form11, kHelpLogo)->pixmap().size(), QSize(141, 61));

  const QImage icon = form1.windowIcon().pixmap(16, 16).toImage();
  EXPECT_EQ(icon.size(), QSize(16, 16));
  EXPECT_EQ(form10.windowIcon().pixmap(16, 16).toImage(), icon);
  EXPECT_EQ(form11->windowIcon().pixmap(16, 16).toImage(), icon);

  for (const QLabel* label : {FindControl<QLabel>(form1, kHiddenLocaliseLink),
                              FindControl<QLabel>(form1, kLocaliseLink)}) {
    EXPECT_EQ(label->cursor().shape(), Qt::BitmapCursor);
    EXPECT_EQ(label->cursor().pixmap().size(), QSize(32, 32));
  }
}

TEST(Layout, TabOrderFollowsTheDesign) {
  auto form = std::make_unique<ui::Form11>();
  QStringList order;
  QWidget* const first = ui::FindControl<QWidget>(*form, kHelpTextBox);
  QWidget* current = first;
  do {
    if (current->focusPolicy() & Qt::TabFocus && !current->objectName().isEmpty()) {
      order << current->objectName();
    }
    current = current->nextInFocusChain();
  } while (current != first);
  EXPECT_EQ(order, QStringList({kHelpTextBox, kAddTextButton, kShowEndCheck, kHelpQuitButton}));
}

}  // namespace
}  // namespace kv::test
