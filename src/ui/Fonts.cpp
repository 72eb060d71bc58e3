#include "ui/Fonts.h"

#include <QString>
#include <mutex>

namespace kv::ui {

void InstallFontSubstitutions() {
  static std::once_flag once;
  std::call_once(once, [] {
    QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Arial Black"), QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"));
    QFont::insertSubstitution(QStringLiteral("MS Serif"), QStringLiteral("DejaVu Serif"));
    QFont::insertSubstitution(QStringLiteral("System"), QStringLiteral("DejaVu Sans"));
  });
}

QFont DesignFont(const FontSpec& spec) {
  InstallFontSubstitutions();
  QFont font(QString::fromLatin1(spec.family));
  font.setPointSizeF(spec.points);
  // Arial Black is a face of its own on Windows; its substitute only gets
  // there through the weight.
  const bool black = QString::fromLatin1(spec.family) == QLatin1String("Arial Black");
  font.setWeight(static_cast<QFont::Weight>(black ? 900 : spec.weight));
  font.setUnderline(spec.underline);
  font.setItalic(false);
  font.setStrikeOut(false);
  return font;
}

}  // namespace kv::ui
