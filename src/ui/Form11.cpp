#include "ui/Form11.h"

#include <QCloseEvent>
#include <QTextCursor>

#include "ui/Layouts.h"

namespace kv::ui {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

}  // namespace

Form11::Form11(QWidget* parent) : QWidget(parent) {
  // Quit unloads the window: the next opening builds it afresh, with the
  // designed help text and Check1 unchecked.
  setAttribute(Qt::WA_DeleteOnClose);
  BuildWindow(this, kForm11Window, Form11Controls(*this));
  // Like the check box it stands for, Check1 reports a change of its value
  // whether the user or the code made it.
  connect(Check1, &QCheckBox::toggled, this, [this] { Check1_Click(); });
  connect(Command2, &QPushButton::clicked, this, [this] { Command2_Click(); });
}

Form11::~Form11() = default;

// Text1 keeps each line break as one paragraph separator (a CR LF pair, a
// lone CR and a lone LF all become one); the help text is read and written
// with CR LF, so positions are counted with two characters per break.
QString Form11::Text() const {
  QString text = Text1->toPlainText();
  text.replace(QLatin1Char('\n'), kLineBreak);
  return text;
}

void Form11::SetText(const QString& text) { Text1->setPlainText(text); }

int Form11::SelStart() const {
  const int position = Text1->textCursor().selectionStart();
  const QString plain = Text1->toPlainText();
  return position + static_cast<int>(plain.left(position).count(QLatin1Char('\n')));
}

int Form11::SelLength() const {
  const QTextCursor cursor = Text1->textCursor();
  const QString plain = Text1->toPlainText();
  const QString selected =
      plain.mid(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
  return static_cast<int>(selected.size() + selected.count(QLatin1Char('\n')));
}

void Form11::SetSelStart(int position) {
  const QString plain = Text1->toPlainText();
  int document = 0;
  int counted = 0;
  while (document < plain.size() && counted < position) {
    counted += plain.at(document) == QLatin1Char('\n') ? 2 : 1;
    ++document;
  }
  QTextCursor cursor = Text1->textCursor();
  cursor.setPosition(document);
  Text1->setTextCursor(cursor);
  Text1->ensureCursorVisible();
}

void Form11::Montre_Fin_Texte() {
  if (Check1->checkState() == Qt::Checked) {
    SetSelStart(static_cast<int>(Text().size()));
  } else {
    SetSelStart(1);
  }
}

void Form11::AjouteTexte(const QString& Texte) {
  SetText(Text() + Texte + kLineBreak + kLineBreak);
  Montre_Fin_Texte();
}

void Form11::Check1_Click() { Montre_Fin_Texte(); }

void Form11::Command2_Click() { close(); }

void Form11::closeEvent(QCloseEvent* event) {
  emit Unloaded();
  event->accept();
}

}  // namespace kv::ui
