#pragma once
// A push button whose caption wraps onto several lines when it is wider than
// the button, the way the designed buttons show their captions ("save  Log"
// on a square button reads "save" over "Log").

#include <QPushButton>

namespace kv::ui {

class CaptionButton : public QPushButton {
  Q_OBJECT
 public:
  explicit CaptionButton(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kv::ui
