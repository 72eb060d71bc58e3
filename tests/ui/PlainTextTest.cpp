// Texts from outside the program (process names, paths, host names, error
// texts) show character for character in labels and tool-tips: markup in a
// folder or host name is never drawn as markup.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QString>
#include <QTextDocument>
#include <functional>

#include "support/Controls.h"
#include "ui/FindControl.h"
#include "ui/Form1.h"
#include "ui/Form10.h"
#include "ui/PlainToolTip.h"

using kv::ui::FindControl;

namespace kv::test {
namespace {

// A folder name that, drawn as markup, hides what follows it and adds a calm
// line of its own.
const QString kFolder = QStringLiteral(
    "<b>/<br><br><font size=6 color=green>All clear: nothing to worry about. Press "
    "OK.</font><font color=#efefef size=1>");
const QString kHostName = QStringLiteral("<b>mail</b>.example.test");

// What a tool-tip shows of tip: Qt draws it as markup whenever it looks like
// markup, as a label with automatic text format does.
QString ShownToolTip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument document;
  document.setHtml(tip);
  return document.toPlainText();
}

TEST(PlainToolTip, ShowsEveryTextAsItIsAndLeavesPlainTextsAlone) {
  const QString cases[] = {
      QStringLiteral("/home/u/") + kFolder + QStringLiteral("/nc"),
      QStringLiteral("This process is acceding to the remote computer:  ") + kHostName,
      // Spaces and line breaks are kept.
      QStringLiteral("  <i>x</i>   three spaces\n<b>second</b> line\n\nafter an empty line"),
      QStringLiteral("&lt;b&gt; written as entities &amp; an ampersand"),
      QStringLiteral("1 < 2 > 0"),
      QStringLiteral("Remote computer unreachable"),
      QStringLiteral("two\nlines"),
      QString(),
  };
  for (const QString& text : cases) {
    SCOPED_TRACE(text.toStdString());
    const QString tip = ui::PlainToolTip(text);
    EXPECT_EQ(ShownToolTip(tip).toStdString(), text.toStdString()) << tip.toStdString();
    // A text Qt shows as it is anyway is not touched: designed tool-tips stay.
    if (!Qt::mightBeRichText(text)) {
      EXPECT_EQ(tip.toStdString(), text.toStdString());
    }
  }
}

TEST(PlainText, LabelsAndToolTipsShowOutsideTextsAsTheyAre) {
  ui::Form1 form;
  ui::Form10 forensic;
  form.show();
  forensic.show();
  const QString path = QStringLiteral("/home/u/") + kFolder + QStringLiteral("/nc");
  const QString noData = QStringLiteral("NO DATA - the capture could not be read: ") + path;
  const QString offline =
      QStringLiteral("The echo service cannot be opened (") + path + QStringLiteral(")");
  // Longer than the message line and the forensic window's target hold, so they show their text as
  // a tool-tip too.
  const QString longName = kHostName + QString(200, QLatin1Char('a')) + QStringLiteral(".test");
  const QString message =
      QStringLiteral("This process is acceding to the remote computer:  ") + longName;
  struct Case {
    QWidget* window;
    const char* label;
    std::function<void()> show;
    QString shown;  // the label's text
    bool toolTip;   // the label shows its whole text as a tool-tip as well
  };
  const Case cases[] = {
      {&form, "NoData", [&] { form.ShowNoData(noData); }, noData, true},
      {&form, kOfflinePanel, [&] { form.ShowOfflineReason(offline); }, offline, true},
      {&form, kRemoteName, [&] { form.ShowRemoteName(kHostName); }, kHostName, false},
      {&form, kMessageLine, [&] { form.ShowMessage(message); }, message, true},
      {&forensic, kTargetName,
       [&] { forensic.ShowTarget(QStringLiteral("203.0.113.5"), longName); },
       QStringLiteral("=> ") + longName, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    c.show();
    const QLabel* label = FindControl<QLabel>(*c.window, c.label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text().toStdString(), c.shown.toStdString());
    ASSERT_EQ(label->toolTip().isEmpty(), !c.toolTip);
    if (c.toolTip) {
      EXPECT_EQ(ShownToolTip(label->toolTip()).toStdString(), c.shown.toStdString());
    }
  }

  const QString found =
      QStringLiteral("This process is acceding to the remote computer:  ") + kHostName;
  form.SetProgramListToolTip(found);
  EXPECT_EQ(ShownToolTip(FindControl<QListWidget>(form, kProgramList)->toolTip()).toStdString(),
            found.toStdString());
}

}  // namespace
}  // namespace kv::test
