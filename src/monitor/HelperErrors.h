#pragma once
// What a helper program wrote on its error output, as one line to show: its
// lines joined by "; ", cut at 300 characters.

#include <QProcess>
#include <QString>
#include <string>

namespace kv::monitor {

inline std::string HelperErrors(QProcess& process) {
  QString text = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
  text.replace(QLatin1Char('\n'), QLatin1String("; "));
  if (text.size() > 300) text = text.left(300) + QStringLiteral("...");
  return text.toStdString();
}

}  // namespace kv::monitor
