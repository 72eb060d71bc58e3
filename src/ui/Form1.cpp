#include "ui/Form1.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

#include "ui/Colors.h"
#include "ui/Layouts.h"
#include "ui/PlainToolTip.h"
#include "ui/Twips.h"
#include "ui/WebBrowser.h"

namespace kv::ui {

namespace {

// The widths 2440 and 10820 are outer widths, border included; the client
// area is narrower by the border. This allowance makes the narrow view's
// client area end at 2340 twips, where the first wide-view control (Frame4)
// begins, so no sliver of the wide view shows beside the strip.
constexpr int kBorderTwips = 100;
// The whole window, before the load step narrows it.
constexpr int kWideTwips = kWideWidthTwips;

QTimer* MakeTimer(QObject* parent, const char* name, int intervalMs) {
  auto* timer = new QTimer(parent);
  timer->setObjectName(QString::fromLatin1(name));
  timer->setInterval(intervalMs);
  return timer;
}

}  // namespace

Form1::Form1(QWidget* parent) : QWidget(parent) {
  BuildWindow(this, kForm1Window, Form1Controls(*this));
  // A watch lists thousands of rows every second: every row is one line of
  // the same font, so the lists lay rows out without measuring each text.
  for (QListWidget* list : {List1, List2, List3, List4}) list->setUniformItemSizes(true);
  Timer1 = MakeTimer(this, "Timer1", 1000);
  Timer2 = MakeTimer(this, "Timer2", 50000);
  // The connection lists' next slice, once the window has handled what came
  // in meanwhile (not one of the designed controls: it has no name).
  fillTimer_ = new QTimer(this);
  fillTimer_->setSingleShot(true);
  fillTimer_->setInterval(0);
  // The running log is only ever appended to and cut; an undo history of
  // that would grow without end.
  Text1->setUndoRedoEnabled(false);
  ConnectSignals();
  // The window keeps its designed client height; only the width toggles.
  SetWidthTwips(kWideTwips);
}

Form1::~Form1() = default;

int Form1::WidthTwips() const {
  // Pixels round, so the twips last set are given back as long as the window
  // still has the width they produced; any other width is converted.
  if (width() == widthPixels_) {
    return widthTwips_;
  }
  return PixelsToTwips(width(), logicalDpiX()) + kBorderTwips;
}

void Form1::SetWidthTwips(int twips) {
  const int pixels = std::max(1, TwipsToPixels(twips - kBorderTwips, logicalDpiX()));
  setFixedSize(pixels, TwipsToPixels(kForm1Window.clientHeight, logicalDpiY()));
  widthTwips_ = twips;
  widthPixels_ = width();
}

void Form1::MakeTopmost() {
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint)) return;
  // Changing the flags hides a shown window; it is shown again.
  const bool shown = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (shown) show();
}

int Form1::ClientWidthTwips(int widthTwips) { return widthTwips - kBorderTwips; }

void Form1::ShowNarrowView() {
  SetWidthTwips(kNarrowWidthTwips);
  Command10->setText(QStringLiteral(">"));
}

void Form1::ShowWideView() {
  SetWidthTwips(kWideWidthTwips);
  Command10->setText(QStringLiteral("<"));
  ShowInstructions();
}

bool Form1::ShowsNarrowView() const { return WidthTwips() == kNarrowWidthTwips; }

void Form1::ShowNoData(const QString& text) {
  // Over the process list, the one list seen in both the narrow and the wide
  // view, in its window's font: as wide as the list, wrapped, cut at its
  // bottom, with the whole text as a tool-tip.
  if (noData_ == nullptr) {
    noData_ = new QLabel(List1);
    noData_->setObjectName(QStringLiteral("NoData"));
    // The reason may quote an error text or a file name from outside.
    noData_->setTextFormat(Qt::PlainText);
    noData_->setWordWrap(true);
    noData_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    noData_->setAutoFillBackground(true);
    QPalette palette = noData_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0xC0, 0, 0));
    noData_->setPalette(palette);
    noData_->setMargin(2);
  }
  noData_->setGeometry(List1->rect());
  noData_->setText(text);
  noData_->setToolTip(PlainToolTip(text));
  noData_->show();
  noData_->raise();
}

void Form1::ClearNoData() {
  if (noData_ == nullptr || noData_->isHidden()) return;
  noData_->hide();
  noData_->clear();
  noData_->setToolTip(QString());
}

void Form1::ShowOfflineReason(const QString& text) {
  QPalette palette = Label2->palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  Label2->setPalette(palette);
  Label2->setWordWrap(true);
  Label2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label2->setText(text);
  Label2->setToolTip(PlainToolTip(text));
}

void Form1::ShowBrowserPage(const QString& address) {
  // A build without the web engine has no page to show: the plain panel
  // keeps the browser's place.
  const bool inside = WebBrowser::ShowsPages();
  WebBrowser1->setVisible(inside);
  Label2->setVisible(!inside);
  WebBrowser1->Navigate(address);
}

void Form1::ShowOfflinePanel() {
  WebBrowser1->setVisible(false);
  Label2->setVisible(true);
}

void Form1::PaintVerdict(core::Verdict verdict) {
  const core::VerdictColors colors = core::VerdictPalette(verdict);
  SetBackColor(Label4, colors.Block);
  SetBackColor(this, colors.Window);
  SetBackColor(Frame4, colors.Window);
  QWidget* const others[] = {Label6,  Label7, Label15, Label17, Label18,
                             Label14, Frame1, Frame3,  Label16};
  for (QWidget* other : others) SetBackColor(other, colors.Others);
}

void Form1::ClearVerdictText() {
  if (!Label4->text().isEmpty()) Label4->setText(QString());
}

void Form1::ShowAlertPeak(int peak) { Label16->setText(QString::number(peak)); }

void Form1::ShowFileNumber(int number) { Text3->setText(QString::number(number)); }

void Form1::SetWatchRunning(bool running) {
  Command5->setText(running ? QStringLiteral("II") : QStringLiteral("ON"));
  if (running) {
    Timer1->start();
  } else {
    Timer1->stop();
  }
}

void Form1::ShowMessage(const QString& text) { Label14->setText(text); }

void Form1::SetMessageBold(bool bold) {
  QFont font = Label14->font();
  font.setBold(bold);
  Label14->setFont(font);
}

void Form1::ShowInstructions() { Label14->setText(QString::fromUtf8(kInstructionText)); }

void Form1::SetProgramListToolTip(const QString& text) { List1->setToolTip(PlainToolTip(text)); }

void Form1::ShowRemoteName(const QString& name) { Label444->setText(name); }

QString Form1::NoDataText() const {
  return noData_ != nullptr && !noData_->isHidden() ? noData_->text() : QString();
}

}  // namespace kv::ui
