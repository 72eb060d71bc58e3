#include "ui/QtMessageBox.h"

#include <QMessageBox>
#include <QString>

namespace kv::ui {

namespace {

QMessageBox::Icon ToQtIcon(platform::MessageIcon icon) {
  switch (icon) {
    case platform::MessageIcon::Information:
      return QMessageBox::Information;
    case platform::MessageIcon::Critical:
      return QMessageBox::Critical;
    case platform::MessageIcon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void QtMessageBox::Show(const std::string& text, const std::string& title,
                        platform::MessageIcon icon) {
  QMessageBox box(ToQtIcon(icon), QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}

}  // namespace kv::ui
