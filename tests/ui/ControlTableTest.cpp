// The controls other parts of the program reach by name: each must exist
// under its name, in its container, of its kind, with its design caption,
// visibility and enabled state; and every row of each window's layout table
// is built into the window the user sees.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <chrono>
#include <memory>

#include "ui/ElidedLabel.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"
#include "ui/Form10.h"
#include "ui/Form11.h"
#include "ui/Layouts.h"
#include "ui/WebBrowser.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

// The text Label14 must show, compared character for character by the main-window tests and in the
// label's tool-tip when it is cut short.
constexpr const char* kInstruction =
    "While you are connected on internet, push from time to time the button \"ON\" and \"II\" "
    "for pause. Your list must not contain unknow software. If yes, you could be object of "
    "computer attack intrusion.To locate the hacker and take informations, select the IP address "
    "or software name and click on one of these buttons => keep the Trace report for the police "
    "investigation";

// One expected control; a hidden or enabled value is compared with the control's own state.
struct ControlRow {
  const char* name;
  const char* container;  // "" for the window
  const char* kind;       // the Qt class it is or derives from
  const char* caption;    // nullptr: not checked
  bool hidden;
  bool enabled;
};

QString CaptionOf(const QWidget* control) {
  // Buttons are tried first, so check boxes give their text too. Any kind not listed yields an
  // empty string.
  if (auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(control)) return label->text();
  if (auto* line = qobject_cast<const QLineEdit*>(control)) return line->text();
  if (auto* frame = qobject_cast<const QGroupBox*>(control)) return frame->title();
  if (auto* text = qobject_cast<const QPlainTextEdit*>(control)) return text->toPlainText();
  return {};
}

void ExpectRows(QWidget& window, const std::vector<ControlRow>& rows) {
  for (const ControlRow& row : rows) {
    SCOPED_TRACE(row.name);
    // findChild searches the whole tree, so a control inside a frame is found by name and its
    // parent is then checked separately.
    auto* control = window.findChild<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->inherits(row.kind)) << control->metaObject()->className();
    // An empty container name means the window itself; otherwise it is the first descendant with
    // that name.
    const QWidget* expectedParent =
        *row.container == '\0' ? &window
                               : window.findChild<QWidget*>(QString::fromLatin1(row.container));
    // The parent must be exactly the container, not a wrapper widget between them.
    EXPECT_EQ(control->parentWidget(), expectedParent);
    if (row.caption != nullptr) {
      EXPECT_EQ(CaptionOf(control), QString::fromUtf8(row.caption));
    }
    // The window is never shown here, so isHidden reports only whether the control itself was
    // hidden.
    EXPECT_EQ(control->isHidden(), row.hidden);
    EXPECT_EQ(control->isEnabled(), row.enabled);
  }
}

// Every named control except Qt's own inner widgets.
int NamedControls(const QWidget& window) {
  int count = 0;
  // QObjects are counted as well as widgets, so the timers Timer1 and Timer2 count. Names starting
  // with "qt_" belong to Qt's own inner widgets and are skipped.
  for (const QObject* child : window.findChildren<QObject*>()) {
    if (!child->objectName().isEmpty() && !child->objectName().startsWith(QLatin1String("qt_"))) {
      ++count;
    }
  }
  return count;
}

TEST(ControlTable, MainWindow) {
  ui::Form1 form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("KV 3.3.1"));
  // The total of 54 is larger than the rows listed below, so it also catches a named control added
  // or lost outside the table.
  EXPECT_EQ(NamedControls(form), 54);
  ExpectRows(
      form,
      {
          {"List1", "", "QListWidget", nullptr, false, true},
          {"List2", "", "QListWidget", nullptr, true, true},
          {"List3", "", "QListWidget", nullptr, false, false},
          {"List4", "", "QListWidget", nullptr, false, false},
          {"List10", "", "QListWidget", nullptr, true, true},
          {"Command2", "", "QPushButton", "Quit", false, true},
          {"Command5", "", "QPushButton", "ON", false, true},
          {"Command6", "", "QPushButton", "?", false, true},
          {"Command7", "Frame3", "QPushButton", "Command7", true, true},
          {"Command8", "", "QPushButton", "Quit", false, true},
          {"Command9", "", "QPushButton", "kill", false, true},
          {"Command10", "", "QPushButton", "", false, true},
          {"Command11", "", "QPushButton", "infos process", false, true},
          {"Command12", "", "QPushButton", "+++", true, true},
          {"Command13", "", "QPushButton", "L", false, true},
          {"Command14", "", "QPushButton", "p", false, true},
          {"Command15", "", "QPushButton", "localise", false, true},
          {"Command16", "", "QPushButton", "trace", false, true},
          {"Command17", "", "QPushButton", "kill", false, true},
          {"Command18", "", "QPushButton", "target", false, true},
          {"Frame1", "", "QGroupBox", "", false, true},
          {"Frame3", "", "QGroupBox", "Test result", true, true},
          {"Frame4", "", "QGroupBox", "", false, true},
          {"Label2", "", "QLabel", "", false, true},
          {"Label4", "Frame3", "QLabel", "", true, true},
          {"Label6", "Frame1", "QLabel", "localise", true, true},
          {"Label7", "Frame3", "QLabel", "Alerts:", true, true},
          {"Label14", "Frame1", "QLabel", kInstruction, false, true},
          {"Label15", "", "QLabel",
           "Softwares establishing internet connection from your computer: ", false, true},
          {"Label16", "Frame3", "QLabel", "", true, true},
          {"Label17", "", "QLabel", "Hacker IP address or remote server IP address:", false, true},
          {"Label18", "", "QLabel", "Software location on your hard drive", false, true},
          {"Label20", "Frame4", "QLabel", "localise", false, true},
          {"Label444", "", "QLabel", "Label19", true, true},
          {"Picture1", "", "QLabel", nullptr, false, true},
          {"Text1", "", "QPlainTextEdit", "", true, true},
          {"Text3", "", "QLineEdit", "Text3", true, true},
          {"WebBrowser1", "", "kv::ui::WebBrowser", nullptr, true, true},
      });
  EXPECT_EQ(FindControl<kv::ui::WebBrowser>(form, "WebBrowser1")->Address(), QString());
  // Timer1 runs at 1000 ms and Timer2 at 50000 ms, and neither is running when the window is
  // built.
  EXPECT_EQ(FindControl<QTimer>(form, "Timer1")->interval(), 1000);
  EXPECT_EQ(FindControl<QTimer>(form, "Timer2")->interval(), 50000);
  EXPECT_FALSE(FindControl<QTimer>(form, "Timer1")->isActive());
  EXPECT_FALSE(FindControl<QTimer>(form, "Timer2")->isActive());
}

TEST(ControlTable, Timer1TicksTheWatchEverySecondWhileItRuns) {
  ui::Form1 form;
  auto* timer = FindControl<QTimer>(form, "Timer1");
  QSignalSpy ticks(&form, &ui::Form1::WatchTick);
  const auto start = std::chrono::steady_clock::now();
  form.SetWatchRunning(true);
  EXPECT_TRUE(timer->isActive());
  ASSERT_TRUE(ticks.wait(3000));
  // The 900 ms bound, rather than 1000, allows for timer coarseness while still ruling out an
  // immediate tick.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  // Exactly one tick within the wait shows the timer does not fire faster than its interval.
  EXPECT_EQ(ticks.count(), 1);
  form.SetWatchRunning(false);
  EXPECT_FALSE(timer->isActive());
  // The 1200 ms wait is longer than one interval, so a timer still running would tick within it.
  EXPECT_FALSE(ticks.wait(1200));
}

TEST(ControlTable, MainWindowTexts) {
  ui::Form1 form;
  // Shown so the label is laid out at its real width before ShownLines and TextFits are read.
  form.show();
  // The instruction as the user reads it: all of it on the lines the label
  // shows, or, when it cannot show all, from its first word on and whole in
  // its tool-tip.
  auto* instruction = FindControl<ui::ElidedLabel>(form, "Label14");
  const std::vector<QString> lines = instruction->ShownLines();
  ASSERT_FALSE(lines.empty());
  // Which branch runs depends on the fonts and screen: the whole text joined from its lines, or
  // its opening words with the full text in the tool-tip.
  if (instruction->TextFits()) {
    QString shown;
    for (const QString& line : lines) shown += line;
    EXPECT_EQ(shown, QString::fromUtf8(kInstruction));
  } else {
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("While you are connected on internet")))
        << lines.front().toStdString();
    EXPECT_EQ(instruction->toolTip(), QString::fromUtf8(kInstruction));
  }
  const QString intro = FindControl<QLabel>(form, "Label8")->text();
  // Label8 must be exactly 300 characters long; only its beginning and its end are compared.
  EXPECT_EQ(intro.size(), 300);
  EXPECT_TRUE(intro.startsWith(QStringLiteral(
      "Cette application vous permet de voir l'ensemble des accès se faisant depuis l'exterieur "
      "(internet) sur votre ordinateur.")));
  EXPECT_TRUE(intro.endsWith(QStringLiteral(
      "Pour tester si votre ordinateur est sous l'emprise de pirates informatiques:")));
  EXPECT_EQ(
      FindControl<QLabel>(form, "Label10")->text(),
      QStringLiteral("2- Cliquer sur le bouton \"Vérification manuelle\" ou \"Démarrer le mode "
                     "test pirates\""));
}

TEST(ControlTable, ForensicWindow) {
  ui::Form10 form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Kelvaro - Forensic"));
  // The count includes named objects such as timers that are not in the rows below.
  EXPECT_EQ(NamedControls(form), 19);
  ExpectRows(form, {
                       {"Command2", "", "QPushButton", "Quit", false, true},
                       {"Command3", "", "QPushButton", "start", false, true},
                       {"Command4", "", "QPushButton", "save  Log", false, true},
                       {"List1", "", "QListWidget", nullptr, false, true},
                       {"Label4", "", "QLabel", "", false, true},
                       {"Label6", "", "QLabel", "Label6", false, true},
                       {"Label12", "Picture1", "QLabel", "Label12", false, true},
                       {"TextIP", "", "QLineEdit", "127.0.0.1", true, true},
                       {"Text2", "", "QLineEdit", "LET US MAKE SAFE INTERNET*", false, true},
                   });
}

TEST(ControlTable, HelpWindow) {
  auto* form = new ui::Form11;
  std::unique_ptr<ui::Form11> owner(form);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Help"));
  EXPECT_EQ(NamedControls(*form), 12);
  ExpectRows(*form, {
                        {"Check1", "", "QCheckBox", "Afficher le bas du texte", false, true},
                        {"Text1", "", "QPlainTextEdit", nullptr, false, true},
                        {"Frame1", "", "QGroupBox", "", false, true},
                        {"Command1", "", "QPushButton", "Ajoute du texte", true, true},
                        {"Command2", "Frame1", "QPushButton", "Quit", false, true},
                        {"lblCompanyProduct", "Frame1", "QLabel", "Suite", false, false},
                        {"lblProductName1", "Frame1", "QLabel", "Norrith", false, false},
                        {"lblPlatform", "Frame1", "QLabel",
                         "Plate-forme 95-98-NT-2000-XP-VISTA-MILLENIUM-7", false, false},
                        {"lblVersion", "Frame1", "QLabel", "Version 3.3.1", false, false},
                        {"lblCopyright", "Frame1", "QLabel", nullptr, false, false},
                        {"imgLogo", "Frame1", "QLabel", nullptr, false, true},
                        {"Label1", "Frame1", "QLabel", "LET US MAKE SAFE INTERNET*", false, true},
                    });
  // The check box that shows the bottom of the text starts unchecked.
  EXPECT_FALSE(ui::FindControl<QCheckBox>(*form, "Check1")->isChecked());
  EXPECT_TRUE(
      ui::FindControl<QLabel>(*form, "lblCopyright")->text().contains(QStringLiteral("2011")));
}

// Every row of a window's layout table, as the built window shows it: one
// control of that name, in its container, at its place, with its caption
// and its state.
void ExpectBuiltAsLaidOut(QWidget& window, const std::vector<ui::ControlLayout>& layout) {
  for (const ui::ControlLayout& row : layout) {
    SCOPED_TRACE(row.name);
    // Every control of the name is collected, so a name built twice, or not at all, fails here.
    const QList<QWidget*> named = window.findChildren<QWidget*>(QString::fromLatin1(row.name));
    ASSERT_EQ(named.size(), 1);
    const QWidget* control = named.front();
    // A null container means the window itself.
    const QWidget* container =
        row.container == nullptr ? &window : window.findChild<QWidget*>(row.container);
    EXPECT_EQ(control->parentWidget(), container);
    // The layout place is in twips and is converted to pixels against the window before it is
    // compared.
    const QRect place = ui::TwipsToPixels(&window, row.place);
    // An auto-sized control takes only its position from the layout; its size must equal its own
    // sizeHint.
    if ((row.flags & ui::kAutoSize) != 0) {
      EXPECT_EQ(control->pos(), place.topLeft());
      EXPECT_EQ(control->size(), control->sizeHint());
    } else {
      EXPECT_EQ(control->geometry(), place);
    }
    // Lists and logos are not checked for a caption: CaptionOf gives nothing for a list, and a
    // logo shows a picture.
    if (qobject_cast<const QListWidget*>(control) == nullptr &&
        (row.flags & (ui::kLogo | ui::kLogoStretched)) == 0) {
      // A text box shows each CR LF of its text as one line break.
      const QString designed = QString::fromUtf8(row.text).replace(QStringLiteral("\r\n"), "\n");
      EXPECT_EQ(CaptionOf(control), designed);
    }
    // The kHidden and kDisabled flags must match each control's own hidden and enabled state.
    EXPECT_EQ(control->isHidden(), (row.flags & ui::kHidden) != 0);
    EXPECT_EQ(control->isEnabled(), (row.flags & ui::kDisabled) == 0);
  }
}

TEST(ControlTable, EveryDesignedControlIsBuiltAsLaidOut) {
  ui::Form1 form1;
  // Each window is checked against the layout table built for that same window.
  ExpectBuiltAsLaidOut(form1, ui::Form1Controls(form1));
  ui::Form10 form10;
  ExpectBuiltAsLaidOut(form10, ui::Form10Controls(form10));
  auto form11 = std::make_unique<ui::Form11>();
  ExpectBuiltAsLaidOut(*form11, ui::Form11Controls(*form11));
}

}  // namespace
}  // namespace kv::test
