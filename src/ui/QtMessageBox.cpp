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

QtMessageBox::QtMessageBox(QWidget* owner) : owner_(owner) {}

void QtMessageBox::Show(const std::string& text, const std::string& title,
                        platform::MessageIcon icon) {
  QMessageBox box(ToQtIcon(icon), QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::Ok, owner_ != nullptr ? owner_->window() : nullptr);
  // The texts quote process names, paths and error texts from outside: as
  // markup, a folder name could hide the remote address or add a calm line.
  box.setTextFormat(Qt::PlainText);
  // Setting the modality of a message box resets its window flags.
  box.setWindowModality(Qt::ApplicationModal);
  // Owned, the box is a transient of its owner and stands above it; kept on
  // top as well, it also stands above the main window when a window that is
  // not on top raised it.
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  box.exec();
}

std::unique_ptr<platform::MessageBoxService> QtMessageBox::ForWindow(void* window) {
  return std::make_unique<QtMessageBox>(static_cast<QWidget*>(window));
}

}  // namespace kv::ui
