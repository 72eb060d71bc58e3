// The forensic window as its behaviour drives it: the target it shows, the
// trace rows in its list (font, selection, scrolling) and the signals of its
// buttons and its frame.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include "support/Controls.h"
#include "ui/FindControl.h"
#include "ui/Fonts.h"
#include "ui/Form10.h"

namespace kv::test {
namespace {

QListWidget* TraceList(const ui::Form10& form) {
  return ui::FindControl<QListWidget>(form, kTraceList);
}

QStringList Texts(const QListWidget& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) texts.push_back(list.item(row)->text());
  return texts;
}

TEST(ForensicWindowRows, ShowTargetFillsTheAddressAndTheNameLine) {
  ui::Form10 form;
  form.ShowTarget(QStringLiteral("203.0.113.5"), QStringLiteral("intruder.example.net"));
  EXPECT_EQ(ui::FindControl<QLineEdit>(form, kTargetAddress)->text(),
            QStringLiteral("203.0.113.5"));
  EXPECT_EQ(ui::FindControl<QLabel>(form, kTargetName)->text(),
            QStringLiteral("=> intruder.example.net"));
  form.ShowTarget(QString(), QString());
  EXPECT_EQ(ui::FindControl<QLineEdit>(form, kTargetAddress)->text(), QString());
  EXPECT_EQ(ui::FindControl<QLabel>(form, kTargetName)->text(), QStringLiteral("=> "));
}

TEST(ForensicWindowRows, ATraceStartsAfreshInArialAndSelectsEachRowAsItComes) {
  ui::Form10 form;
  form.show();
  QListWidget* list = TraceList(form);
  list->addItem(QStringLiteral("an earlier trace's row"));

  form.TraceStarted();
  EXPECT_EQ(list->count(), 0);
  // Arial, or by name its look-alike where Arial is not installed.
  EXPECT_EQ(list->font().family(), ui::DesignFont({"Arial", 8.25, 400}).family());
  EXPECT_DOUBLE_EQ(list->font().pointSizeF(), 8.25) << "the designed size";
  EXPECT_EQ(list->font().stretch(), QFont::Unstretched) << "squeezed like the bitmap face";

  // More rows than the list shows: each one added is selected and in view.
  for (int row = 0; row < 40; ++row) {
    form.AddTraceRow(QString::number(row + 1));
    ASSERT_EQ(list->currentRow(), row);
    EXPECT_TRUE(list->viewport()->rect().contains(list->visualItemRect(list->item(row))))
        << "row " << row + 1 << " not scrolled into view";
  }

  // A name that came later changes its row in place; the selection stays.
  form.ChangeTraceRow(2, QStringLiteral("3 gw.example"));
  EXPECT_EQ(list->item(2)->text(), QStringLiteral("3 gw.example"));
  EXPECT_EQ(list->currentRow(), 39);
  // An index without a row changes nothing.
  for (const int index : {-1, 40, 1000}) form.ChangeTraceRow(index, QStringLiteral("x"));
  EXPECT_EQ(list->count(), 40);
  EXPECT_FALSE(Texts(*list).contains(QStringLiteral("x")));

  // A second trace takes the rows of the first away.
  form.TraceStarted();
  EXPECT_EQ(list->count(), 0);
  form.AddTraceRow(QStringLiteral("1"));
  EXPECT_EQ(list->currentRow(), 0);
}

TEST(ForensicWindowRows, SelectingTheLastRowMovesTheSelectionThere) {
  ui::Form10 form;
  QListWidget* list = TraceList(form);
  form.SelectLastTraceRow();
  EXPECT_EQ(list->currentRow(), -1) << "nothing to select";

  list->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
  list->setCurrentRow(0);
  form.SelectLastTraceRow();
  EXPECT_EQ(list->currentRow(), 2);
}

TEST(ForensicWindowRows, ButtonsAndTheFrameSayWhatTheUserAsked) {
  ui::Form10 form;
  form.show();
  QSignalSpy start(&form, &ui::Form10::StartClicked);
  QSignalSpy save(&form, &ui::Form10::SaveClicked);
  QSignalSpy quit(&form, &ui::Form10::QuitClicked);
  QSignalSpy closing(&form, &ui::Form10::CloseRequested);
  struct Case {
    const char* button;
    const QSignalSpy* spy;
  } const cases[] = {
      {kForensicStartButton, &start}, {kForensicSaveButton, &save}, {kForensicQuitButton, &quit}};
  for (const Case& c : cases) {
    ui::FindControl<QPushButton>(form, c.button)->click();
    EXPECT_EQ(c.spy->count(), 1) << c.button;
  }
  EXPECT_EQ(start.count() + save.count() + quit.count(), 3) << "one signal per click";
  EXPECT_EQ(closing.count(), 0);
  EXPECT_TRUE(form.isVisible()) << "the window does not close itself on Quit";

  EXPECT_TRUE(form.close());
  EXPECT_EQ(closing.count(), 1);
  EXPECT_FALSE(form.isVisible());
}

}  // namespace
}  // namespace kv::test
