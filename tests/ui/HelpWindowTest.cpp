#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <memory>

#include "support/Controls.h"
#include "ui/FindControl.h"
#include "ui/Form11.h"
#include "ui/HelpText.h"

namespace kv::test {
namespace {

// Form11 deletes itself when it is unloaded; the tests that do not unload it
// own it here.
std::unique_ptr<ui::Form11> NewHelpWindow() { return std::make_unique<ui::Form11>(); }

// The caret's line is inside the visible part of the text box.
bool CaretInView(const ui::Form11& form) {
  const QPlainTextEdit* text = ui::FindControl<QPlainTextEdit>(form, kHelpTextBox);
  return text->viewport()->rect().contains(text->cursorRect());
}

TEST(HelpWindow, ShowsTheDesignedTextWithItsLineBreaks) {
  auto form = NewHelpWindow();
  const QString help = QString::fromUtf8(ui::kHelpText);
  EXPECT_EQ(form->Text(), help);
  EXPECT_NEAR(help.size(), 5600, 200);
  EXPECT_FALSE(help.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
  for (const char* piece : {
           "De nos jours, le piratage informatique par intrusion à distance sur un ordinateur "
           "personnel par l'intermédiaire du réseau internet est en ",
           "ou sur un \r\nréseau;",
           "Ces logiciels espions sont de plus en plus gênants et difficiles à éviter, même pour "
           "l'utilisateur averti.",
           "\r\nLe bouton \" > \" permet de passer du mode simplifié au mode détails. \r\n",
           "Cliquez sur \" localise \" pour afficher la position du pirate ou du serveur distant.",
           "\r\nKELVARO VOUS PERMET DE:\r\n-Détecter l'activité d'un pirate sur votre "
           "ordinateur.\r\n",
           "\r\nPROCEDURE POUR:\r\n",
           "1-connecter vous sur internet",
           "\"localiser\"",
       }) {
    EXPECT_TRUE(help.contains(QString::fromUtf8(piece))) << piece;
  }
  // The seven sections come in their order.
  const QStringList order = {
      "remarque",        "De nos jours", "Lancez KELVARO", "N'hésitez", "KELVARO VOUS PERMET DE:",
      "PROCEDURE POUR:", "A PROPOS:"};
  qsizetype last = -1;
  for (const QString& mark : order) {
    const qsizetype at = help.indexOf(mark);
    EXPECT_GT(at, last) << mark.toStdString();
    last = at;
  }
}

TEST(HelpWindow, AjouteTexteAppendsTwoLineBreaks) {
  struct Case {
    QStringList appended;
    QString expected;
  };
  for (const Case& c : {
           Case{{"a", "b"}, "a\r\n\r\nb\r\n\r\n"},
           Case{{""}, "\r\n\r\n"},
           Case{{"x\r\ny"}, "x\r\ny\r\n\r\n"},
       }) {
    auto form = NewHelpWindow();
    form->SetText(QString());
    for (const QString& text : c.appended) {
      form->AjouteTexte(text);
    }
    EXPECT_EQ(form->Text(), c.expected) << c.appended.join('|').toStdString();
  }
}

TEST(HelpWindow, CaretFollowsTheCheckBox) {
  auto form = NewHelpWindow();
  form->show();
  const QWidget* focusBefore = QApplication::focusWidget();
  const QScrollBar* bar = ui::FindControl<QPlainTextEdit>(*form, kHelpTextBox)->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 0) << "the help text is longer than its box";

  ui::FindControl<QCheckBox>(*form, kShowEndCheck)->setChecked(true);  // a click that checks it
  EXPECT_EQ(form->SelStart(), form->Text().size());
  EXPECT_EQ(form->SelLength(), 0);
  EXPECT_GT(bar->value(), 0);
  EXPECT_TRUE(CaretInView(*form));

  ui::FindControl<QCheckBox>(*form, kShowEndCheck)->setChecked(false);
  EXPECT_EQ(form->SelStart(), 1);
  EXPECT_EQ(form->SelLength(), 0);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(QApplication::focusWidget(), focusBefore);
}

TEST(HelpWindow, TheHiddenButtonAddsNothing) {
  auto form = NewHelpWindow();
  ui::FindControl<QPushButton>(*form, kAddTextButton)->click();
  EXPECT_EQ(form->Text(), QString::fromUtf8(ui::kHelpText));
}

TEST(HelpWindow, AppendedTextIsShownOnlyWhenTheEndIsAsked) {
  auto form = NewHelpWindow();
  form->show();
  const QScrollBar* bar = ui::FindControl<QPlainTextEdit>(*form, kHelpTextBox)->verticalScrollBar();

  form->AjouteTexte(QStringLiteral("Du texte en plus..."));
  EXPECT_EQ(form->Text(),
            QString::fromUtf8(ui::kHelpText) + QStringLiteral("Du texte en plus...\r\n\r\n"));
  EXPECT_EQ(form->SelStart(), 1);
  EXPECT_EQ(bar->value(), 0);

  ui::FindControl<QCheckBox>(*form, kShowEndCheck)->setChecked(true);
  form->AjouteTexte(QStringLiteral("fin"));
  EXPECT_TRUE(form->Text().endsWith(QStringLiteral("Du texte en plus...\r\n\r\nfin\r\n\r\n")));
  EXPECT_EQ(form->SelStart(), form->Text().size());
  EXPECT_GT(bar->value(), 0);
  EXPECT_TRUE(CaretInView(*form));
}

TEST(HelpWindow, CaretPositionsCountBothCharactersOfALineBreak) {
  auto form = NewHelpWindow();
  form->SetText(QStringLiteral("ab\r\ncd"));
  struct Case {
    int set;
    int read;
  };
  for (const Case& c :
       {Case{0, 0}, Case{2, 2}, Case{4, 4}, Case{5, 5}, Case{6, 6}, Case{99, 6}, Case{3, 4}}) {
    form->SetSelStart(c.set);
    EXPECT_EQ(form->SelStart(), c.read) << c.set;
  }
}

TEST(HelpWindow, QuitUnloadsAndTheNextOpeningIsFresh) {
  QPointer<ui::Form11> form = new ui::Form11;
  form->show();
  ui::FindControl<QCheckBox>(*form, kShowEndCheck)->setChecked(true);
  form->AjouteTexte(QStringLiteral("note"));
  QSignalSpy unloaded(form.data(), &ui::Form11::Unloaded);

  ui::FindControl<QPushButton>(*form, kHelpQuitButton)->click();
  EXPECT_EQ(unloaded.count(), 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(form.isNull());

  auto next = NewHelpWindow();
  EXPECT_EQ(next->Text(), QString::fromUtf8(ui::kHelpText));
  EXPECT_FALSE(ui::FindControl<QCheckBox>(*next, kShowEndCheck)->isChecked());
}

}  // namespace
}  // namespace kv::test
