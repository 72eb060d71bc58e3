#include <QApplication>

#include "ui/Form1.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kv::ui::Form1 form;
  form.show();
  return QApplication::exec();
}
