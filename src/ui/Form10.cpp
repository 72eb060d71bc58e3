#include "ui/Form10.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "ui/Fonts.h"
#include "ui/Layouts.h"

namespace kv::ui {

Form10::Form10(QWidget* parent) : QWidget(parent) {
  BuildWindow(this, kForm10Window, Form10Controls(*this));
  connect(Command3, &QPushButton::clicked, this, &Form10::StartClicked);
  connect(Command4, &QPushButton::clicked, this, &Form10::SaveClicked);
  connect(Command2, &QPushButton::clicked, this, &Form10::QuitClicked);
}

Form10::~Form10() = default;

void Form10::ShowTarget(const QString& address, const QString& shownName) {
  TextIP->setText(address);
  Label6->setText("=> " + shownName);
}

void Form10::TraceStarted() {
  List1->clear();
  // List1 has no font of its own: it was designed in the window's.
  List1->setFont(DesignFontNamed(kForm10Window.font, "Arial"));
}

void Form10::AddTraceRow(const QString& row) {
  List1->addItem(row);
  List1->setCurrentRow(List1->count() - 1);
  List1->scrollToItem(List1->currentItem());
}

void Form10::ChangeTraceRow(int index, const QString& row) {
  if (QListWidgetItem* item = List1->item(index)) item->setText(row);
}

void Form10::SelectLastTraceRow() {
  if (List1->count() > 0) List1->setCurrentRow(List1->count() - 1);
}

void Form10::closeEvent(QCloseEvent* event) {
  emit CloseRequested();
  event->accept();
}

}  // namespace kv::ui
