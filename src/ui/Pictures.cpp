#include "ui/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include "core/Version.h"
#include "ui/Fonts.h"

namespace kv::ui {

namespace {

const QColor kNavy(10, 26, 64);
const QColor kSignal(0, 200, 255);
const QColor kAlert(230, 40, 40);

// A shield with a radar sweep; the motif of the icon and the logo.
void DrawShield(QPainter& painter, const QRectF& box) {
  QPainterPath shield;
  const double w = box.width();
  const double h = box.height();
  shield.moveTo(box.left() + w / 2, box.top());
  shield.lineTo(box.right(), box.top() + h * 0.18);
  shield.cubicTo(box.right(), box.top() + h * 0.62, box.left() + w * 0.75, box.top() + h * 0.86,
                 box.left() + w / 2, box.bottom());
  shield.cubicTo(box.left() + w * 0.25, box.top() + h * 0.86, box.left(), box.top() + h * 0.62,
                 box.left(), box.top() + h * 0.18);
  shield.closeSubpath();
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, kSignal);
  fill.setColorAt(1, kNavy);
  painter.setPen(QPen(Qt::white, std::max(1.0, w / 16)));
  painter.setBrush(fill);
  painter.drawPath(shield);
  // The sweep: two arcs and a red blip, the intruder on the screen.
  const QPointF centre(box.left() + w / 2, box.top() + h * 0.48);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(Qt::white, std::max(1.0, w / 20)));
  for (double r : {w * 0.16, w * 0.30}) {
    painter.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), 30 * 16, 120 * 16);
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(kAlert);
  const double blip = std::max(1.5, w / 9);
  painter.drawEllipse(QRectF(centre.x() - blip / 2, centre.y() - blip / 2, blip, blip));
}

}  // namespace

QPixmap Logo() {
  QPixmap pixmap(141, 61);
  pixmap.fill(kNavy);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A dark screen area on the left: the picture boxes of the forms lay a
  // black label over it, and the logo reads the same with or without it.
  QLinearGradient screen(0, 16, 0, 61);
  screen.setColorAt(0, QColor(20, 45, 100));
  screen.setColorAt(1, Qt::black);
  painter.fillRect(QRect(4, 16, 96, 42), screen);
  painter.setPen(QPen(kSignal, 1));
  painter.drawPolyline(QPolygonF({QPointF(8, 44), QPointF(30, 44), QPointF(38, 26), QPointF(46, 52),
                                  QPointF(54, 34), QPointF(60, 44), QPointF(96, 44)}));
  // The shield stands in the right part, which the forms leave in view.
  DrawShield(painter, QRectF(104, 17, 26, 38));
  QFont title = DesignFont(FontSpec{"Arial Black", 9, 900});
  title.setPixelSize(12);
  title.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  painter.setFont(title);
  painter.setPen(Qt::white);
  painter.drawText(QRect(4, 1, 133, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("KELVARO"));
  painter.setPen(kSignal);
  QFont version = DesignFont(kArial825Bold);
  version.setPixelSize(9);
  painter.setFont(version);
  painter.drawText(QRect(4, 1, 127, 14), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral(KV_VERSION_TEXT));
  return pixmap;
}

QIcon WindowIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  DrawShield(painter, QRectF(1.5, 0.5, 13, 15));
  painter.end();
  return QIcon(pixmap);
}

QCursor LocaliseCursor() {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  // A hand pointing up with its index finger; the finger tip is the hot spot.
  QPainterPath hand;
  hand.moveTo(10, 2);
  hand.cubicTo(10, 0, 14, 0, 14, 2);
  hand.lineTo(14, 12);
  hand.cubicTo(14, 10, 18, 10, 18, 12);
  hand.cubicTo(18, 10, 22, 10, 22, 13);
  hand.cubicTo(22, 11, 26, 11, 26, 14);
  hand.lineTo(26, 22);
  hand.cubicTo(26, 26, 23, 29, 20, 30);
  hand.lineTo(12, 30);
  hand.cubicTo(9, 28, 6, 24, 3, 19);
  hand.cubicTo(2, 17, 4, 15, 6, 16);
  hand.lineTo(10, 20);
  hand.closeSubpath();
  painter.setPen(QPen(Qt::black, 1.5));
  painter.setBrush(Qt::white);
  painter.drawPath(hand);
  painter.setPen(QPen(Qt::black, 1));
  painter.drawLine(QPointF(14, 13), QPointF(14, 19));
  painter.drawLine(QPointF(18, 13), QPointF(18, 19));
  painter.drawLine(QPointF(22, 14), QPointF(22, 19));
  painter.end();
  return QCursor(pixmap, 12, 1);
}

}  // namespace kv::ui
