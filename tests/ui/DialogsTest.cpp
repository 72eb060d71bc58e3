// The message box and the embedded browser panel.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "ui/QtMessageBox.h"
#include "ui/WebBrowser.h"

namespace kv::test {
namespace {

TEST(QtMessageBox, ModalWithOkOnlyAndTheGivenTitleAndIcon) {
  struct Case {
    platform::MessageIcon icon;
    QMessageBox::Icon expected;
  };
  for (const Case& c : {Case{platform::MessageIcon::None, QMessageBox::NoIcon},
                        Case{platform::MessageIcon::Information, QMessageBox::Information},
                        Case{platform::MessageIcon::Critical, QMessageBox::Critical}}) {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Question;
    int buttons = 0;
    bool modal = false;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      title = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      modal = box->isModal();
      box->button(QMessageBox::Ok)->click();
    });
    ui::QtMessageBox().Show("Processus arrêté", "Kelvaro", c.icon);
    EXPECT_EQ(title, QStringLiteral("Kelvaro"));
    EXPECT_EQ(text, QStringLiteral("Processus arrêté"));
    EXPECT_EQ(icon, c.expected);
    EXPECT_EQ(buttons, 1);
    EXPECT_TRUE(modal);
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
