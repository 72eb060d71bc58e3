// Builds each window on the current display and saves a PNG of it: the main
// window in its narrow and wide views, the forensic window and the help
// window. Usage: kv-screenshots OUTPUT_DIRECTORY
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTextStream>
#include <QWidget>
#include <cstdio>

#include "ui/Form1.h"
#include "ui/Form10.h"
#include "ui/Form11.h"

namespace {

bool Save(QWidget& window, const QDir& directory, const QString& fileName) {
  window.show();
  QApplication::processEvents();
  const QString path = directory.filePath(fileName);
  if (!window.grab().save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  window.hide();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_DIRECTORY\n", argv[0]);
    return 2;
  }
  const QDir directory(QString::fromLocal8Bit(argv[1]));
  if (!directory.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot create %s\n", argv[1]);
    return 1;
  }
  bool ok = true;
  kv::ui::Form1 form1;
  // As the program shows the window: narrow at start, the toggle naming the
  // direction of the next switch.
  form1.SetWidthTwips(2440);
  form1.Command10->setText(QStringLiteral(">"));
  ok = Save(form1, directory, QStringLiteral("form1-narrow.png")) && ok;
  form1.SetWidthTwips(10820);
  form1.Command10->setText(QStringLiteral("<"));
  ok = Save(form1, directory, QStringLiteral("form1-wide.png")) && ok;
  kv::ui::Form10 form10;
  ok = Save(form10, directory, QStringLiteral("form10.png")) && ok;
  auto* form11 = new kv::ui::Form11;
  ok = Save(*form11, directory, QStringLiteral("form11.png")) && ok;
  delete form11;
  return ok ? 0 : 1;
}
