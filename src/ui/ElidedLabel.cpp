#include "ui/ElidedLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>
#include <cmath>

#include "ui/PlainToolTip.h"

namespace kv::ui {

namespace {

struct LaidOut {
  std::vector<QString> lines;
  bool complete = true;  // every character is on a line that shows
};

// Lays text out in width the way a label paints it (wrapped at words when
// wrap is set, otherwise one line per line break) and keeps the lines that
// fit in height. With breakWords, a word wider than a line is broken inside;
// without, such a word counts as not fitting.
LaidOut Lay(const QString& text, const QFont& font, int width, int height, bool wrap,
            bool breakWords) {
  LaidOut result;
  const QFontMetrics metrics(font);
  QString plain = text;
  plain.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextOption option;
  option.setWrapMode(!wrap        ? QTextOption::ManualWrap
                     : breakWords ? QTextOption::WrapAtWordBoundaryOrAnywhere
                                  : QTextOption::WordWrap);
  QTextLayout layout(plain, font);
  layout.setTextOption(option);
  layout.beginLayout();
  qreal y = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    const qreal bottom = std::ceil(y) + line.height();
    // The first line always shows, as a label draws it even when the label
    // is lower than the font.
    if (!result.lines.empty() && bottom > height) {
      result.complete = false;
      break;
    }
    if (line.naturalTextWidth() > width) result.complete = false;
    result.lines.push_back(plain.mid(line.textStart(), line.textLength()));
    y = bottom + metrics.leading();
  }
  layout.endLayout();
  if (!result.complete && !result.lines.empty()) {
    // The last line that shows takes the rest of the text, cut to its width.
    size_t before = 0;
    for (size_t i = 0; i + 1 < result.lines.size(); ++i) {
      before += static_cast<size_t>(result.lines[i].size());
    }
    QString rest = plain.mid(static_cast<qsizetype>(before));
    rest.replace(QChar::LineSeparator, QLatin1Char(' '));
    result.lines.back() = metrics.elidedText(rest, Qt::ElideRight, width);
  }
  for (QString& line : result.lines) {
    while (line.endsWith(QChar::LineSeparator)) line.chop(1);
  }
  return result;
}

}  // namespace

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  // The label lays its text out and cuts it as plain text, and shows names
  // from outside: markup would be drawn unlike it is measured, or not at all.
  setTextFormat(Qt::PlainText);
}

void ElidedLabel::setText(const QString& text) {
  QLabel::setText(text);
  UpdateToolTip();
}

bool ElidedLabel::TextFits() const {
  const QRect area = contentsRect();
  return Lay(text(), font(), area.width(), area.height(), wordWrap(), /*breakWords=*/false)
      .complete;
}

std::vector<QString> ElidedLabel::ShownLines() const {
  const QRect area = contentsRect();
  return Lay(text(), font(), area.width(), area.height(), wordWrap(), /*breakWords=*/true).lines;
}

void ElidedLabel::paintEvent(QPaintEvent* event) {
  const bool fits = TextFits();
  ShowToolTip(fits);
  if (!pixmap().isNull() || fits) {
    QLabel::paintEvent(event);
    return;
  }
  QPainter painter(this);
  const QRect area = contentsRect();
  const QFontMetrics metrics(font());
  const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
  int y = area.top();
  for (const QString& line : ShownLines()) {
    const QRect lineRect(area.left(), y, area.width(), metrics.height());
    style()->drawItemText(&painter, lineRect, static_cast<int>(horizontal | Qt::AlignTop),
                          palette(), isEnabled(), line, foregroundRole());
    y += metrics.height() + metrics.leading();
  }
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  UpdateToolTip();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateToolTip();
}

void ElidedLabel::showEvent(QShowEvent* event) {
  QLabel::showEvent(event);
  UpdateToolTip();
}

void ElidedLabel::UpdateToolTip() {
  // Laying the text out costs; a label that does not show needs no tip yet.
  if (isVisible()) ShowToolTip(TextFits());
}

void ElidedLabel::ShowToolTip(bool fits) {
  const QString tip = fits ? QString() : PlainToolTip(text());
  if (toolTip() != tip) setToolTip(tip);
}

}  // namespace kv::ui
