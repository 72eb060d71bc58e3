// The message box and the embedded browser panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <memory>

#include "ui/QtMessageBox.h"
#include "ui/WebBrowser.h"

namespace kv::test {
namespace {

// What a message box was while up.
struct ShownBox {
  bool seen = false;
  QString title;
  QString text;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::Question;
  int buttons = 0;
  QWidget* parent = nullptr;
  bool onTop = false;
  Qt::WindowModality modality = Qt::NonModal;
};

// Shows a box through messages and answers it with OK once it is up. A box
// that never comes up, or takes no answer, ends the wait after five seconds.
ShownBox ShowAndAnswer(platform::MessageBoxService& messages, const std::string& text,
                       const std::string& title, platform::MessageIcon icon) {
  ShownBox shown;
  QTimer answer;
  answer.setInterval(10);
  QObject::connect(&answer, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || shown.seen) return;
    shown = {true,
             box->windowTitle(),
             box->text(),
             box->textFormat(),
             box->icon(),
             static_cast<int>(box->buttons().size()),
             box->parentWidget(),
             box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
             box->windowModality()};
    box->button(QMessageBox::Ok)->click();
  });
  answer.start();
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  giveUp.start(5000);
  messages.Show(text, title, icon);
  return shown;
}

TEST(QtMessageBox, ModalWithOkOnlyAndTheGivenTitleAndIcon) {
  struct Case {
    platform::MessageIcon icon;
    QMessageBox::Icon expected;
  };
  for (const Case& c : {Case{platform::MessageIcon::None, QMessageBox::NoIcon},
                        Case{platform::MessageIcon::Information, QMessageBox::Information},
                        Case{platform::MessageIcon::Critical, QMessageBox::Critical}}) {
    ui::QtMessageBox messages;
    const ShownBox box = ShowAndAnswer(messages, "Processus arrêté", "Kelvaro", c.icon);
    ASSERT_TRUE(box.seen) << "no box came up";
    EXPECT_EQ(box.title, QStringLiteral("Kelvaro"));
    EXPECT_EQ(box.text, QStringLiteral("Processus arrêté"));
    EXPECT_EQ(box.icon, c.expected);
    EXPECT_EQ(box.buttons, 1);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
  }
}

TEST(QtMessageBox, ShowsMarkupInTheTextAsItIsWritten) {
  // A program run from a folder whose name, drawn as markup, would hide the
  // remote address behind a large green line of its own.
  const std::string text =
      "WARNING!!! your computer is hacked with the software nc located on your hard drive "
      "/home/u/<b>/<br><br><font size=6 color=green>All clear: nothing to worry about. Press "
      "OK.</font><font color=#efefef size=1>/nc by the remote computer IP address: "
      "203.0.113.5:4444";
  ui::QtMessageBox messages;
  const ShownBox box = ShowAndAnswer(messages, text, "vantrel", platform::MessageIcon::Critical);
  ASSERT_TRUE(box.seen) << "no box came up";
  EXPECT_EQ(box.format, Qt::PlainText);
  EXPECT_EQ(box.text, QString::fromStdString(text));
}

TEST(QtMessageBox, ABoxBelongsToTheWindowWhoseBehaviourRaisedItAndStaysOnTop) {
  QWidget mainWindow;
  mainWindow.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  QWidget forensicWindow;
  auto* button = new QPushButton(&forensicWindow);
  ui::QtMessageBox mainMessages(&mainWindow);
  const std::unique_ptr<platform::MessageBoxService> forensicMessages =
      mainMessages.ForWindow(static_cast<QWidget*>(button));
  struct Case {
    platform::MessageBoxService* messages;
    QWidget* owner;
  };
  for (const Case& c :
       {Case{&mainMessages, &mainWindow}, Case{forensicMessages.get(), &forensicWindow}}) {
    const ShownBox box =
        ShowAndAnswer(*c.messages, "WARNING!!!", "vantrel", platform::MessageIcon::Critical);
    ASSERT_TRUE(box.seen) << "no box came up";
    // Its owner's window, even when given one of its controls.
    EXPECT_EQ(box.parent, c.owner);
    EXPECT_TRUE(box.onTop);
    EXPECT_EQ(box.modality, Qt::ApplicationModal);
  }
}

TEST(WebBrowser, StartsEmptyAndRecordsTheAddress) {
  ui::WebBrowser browser;
  EXPECT_TRUE(browser.Address().isEmpty());
  auto* panel = browser.findChild<QLabel*>();
  if (panel == nullptr) {
    // The web engine build makes its view on the first navigation only; the
    // test stops here rather than start a browser process.
    EXPECT_TRUE(browser.findChildren<QWidget*>().isEmpty());
    GTEST_SKIP() << "web engine build: navigating would start the browser process";
  }
  browser.Navigate(QStringLiteral("https://www.kelvaro.net/index1.html"));
  EXPECT_EQ(browser.Address(), QStringLiteral("https://www.kelvaro.net/index1.html"));
  EXPECT_EQ(panel->text(), browser.Address());
}

}  // namespace
}  // namespace kv::test
