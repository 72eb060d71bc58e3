#include "ui/PlainToolTip.h"

#include <QTextDocument>

namespace kv::ui {

QString PlainToolTip(const QString& text) {
  if (!Qt::mightBeRichText(text)) return text;
  // Escaped, the markup shows as characters; pre-wrap keeps runs of spaces
  // and the line breaks, as a plain tool-tip shows them.
  return QStringLiteral("<p style=\"white-space:pre-wrap\">") + text.toHtmlEscaped() +
         QStringLiteral("</p>");
}

}  // namespace kv::ui
