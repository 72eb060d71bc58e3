#include "ui/Form10.h"

#include "ui/Layouts.h"

namespace kv::ui {

Form10::Form10(QWidget* parent) : QWidget(parent) {
  BuildWindow(this, kForm10Window, Form10Controls(*this));
}

Form10::~Form10() = default;

}  // namespace kv::ui
