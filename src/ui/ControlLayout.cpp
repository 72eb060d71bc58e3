#include "ui/ControlLayout.h"

#include <algorithm>
#include <utility>

#include "ui/Colors.h"
#include "ui/Pictures.h"
#include "ui/Twips.h"

namespace kv::ui {

namespace {

void ApplyLabelLook(QLabel* label, const ControlLayout& spec) {
  const Qt::Alignment horizontal = (spec.flags & kAlignRight) != 0 ? Qt::AlignRight : Qt::AlignLeft;
  label->setAlignment(horizontal | Qt::AlignTop);
  if ((spec.flags & (kLogo | kLogoStretched)) != 0) {
    label->setPixmap(Logo());
    label->setScaledContents((spec.flags & kLogoStretched) != 0);
    return;
  }
  if ((spec.flags & kAutoSize) != 0) {
    // Sizing to the text keeps the top-left corner where it was designed.
    label->setWordWrap(false);
    label->resize(label->sizeHint());
  } else {
    label->setWordWrap(true);
  }
}

void ApplyLook(QWidget* window, QWidget* control, const ControlLayout& spec) {
  control->setFont(spec.font.family != nullptr ? DesignFont(spec.font) : window->font());
  const bool container =
      qobject_cast<QGroupBox*>(control) != nullptr || (spec.flags & kPictureBox) != 0;
  if (spec.back != kNoColor) {
    SetBackColor(control, spec.back);
  } else if (container) {
    // Frames and picture boxes are opaque: what lies under them is hidden.
    SetBackColor(control, kButtonFace);
  }
  if (spec.fore != kNoColor) {
    SetForeColor(control, spec.fore);
  }
  if (auto* label = qobject_cast<QLabel*>(control)) {
    ApplyLabelLook(label, spec);
  }
  if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
    text->setVerticalScrollBarPolicy((spec.flags & kVerticalScroll) != 0 ? Qt::ScrollBarAlwaysOn
                                                                         : Qt::ScrollBarAlwaysOff);
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  }
  if ((spec.flags & kLocaliseCursor) != 0) {
    control->setCursor(LocaliseCursor());
  }
  if ((spec.flags & kDisabled) != 0) {
    control->setEnabled(false);
    if (qobject_cast<QAbstractItemView*>(control) != nullptr) {
      SetDisabledListLook(control);
    }
  }
  if ((spec.flags & kHidden) != 0) {
    control->setVisible(false);
  }
}

void StackAsDesigned(const std::vector<std::pair<QWidget*, const ControlLayout*>>& built) {
  // The first row of the design lies on top.
  for (auto it = built.rbegin(); it != built.rend(); ++it) {
    it->first->raise();
  }
}

void SetTabOrder(const std::vector<std::pair<QWidget*, const ControlLayout*>>& built) {
  std::vector<std::pair<int, QWidget*>> order;
  for (const auto& [control, spec] : built) {
    if (spec->tab >= 0 && (control->focusPolicy() & Qt::TabFocus) != 0) {
      order.emplace_back(spec->tab, control);
    }
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 1; i < order.size(); ++i) {
    QWidget::setTabOrder(order[i - 1].second, order[i].second);
  }
}

}  // namespace

QRect TwipsToPixels(const QWidget* widget, const TwipsRect& twips) {
  const double dpiX = widget->logicalDpiX();
  const double dpiY = widget->logicalDpiY();
  // Edges are converted rather than sizes, so controls that touch in the
  // design still touch on screen.
  const int left = TwipsToPixels(twips.left, dpiX);
  const int top = TwipsToPixels(twips.top, dpiY);
  const int right = TwipsToPixels(twips.left + twips.width, dpiX);
  const int bottom = TwipsToPixels(twips.top + twips.height, dpiY);
  return QRect(left, top, right - left, bottom - top);
}

void BuildWindow(QWidget* window, const WindowSpec& windowSpec,
                 const std::vector<ControlLayout>& controls) {
  window->setWindowTitle(QString::fromUtf8(windowSpec.caption));
  window->setWindowIcon(WindowIcon());
  window->setFont(DesignFont(windowSpec.font));
  const QRect client = TwipsToPixels(
      window, {windowSpec.left, windowSpec.top, windowSpec.clientWidth, windowSpec.clientHeight});
  window->setFixedSize(client.size());
  window->move(client.topLeft());

  std::vector<std::pair<QWidget*, const ControlLayout*>> built;
  built.reserve(controls.size());
  for (const ControlLayout& spec : controls) {
    QWidget* parent = window;
    if (spec.container != nullptr) {
      parent = window->findChild<QWidget*>(QString::fromLatin1(spec.container));
      Q_ASSERT_X(parent != nullptr, "BuildWindow", "a container must come before its controls");
    }
    QWidget* control = spec.make(parent, spec);
    control->setObjectName(QString::fromLatin1(spec.name));
    control->setGeometry(TwipsToPixels(window, spec.place));
    ApplyLook(window, control, spec);
    built.emplace_back(control, &spec);
  }
  StackAsDesigned(built);
  SetTabOrder(built);
}

}  // namespace kv::ui
