#pragma once
// The help and about window, with its own small behaviour; its controls
// are its own.

#include <QWidget>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kv::ui {

struct ControlLayout;

class Form11 : public QWidget {
  Q_OBJECT
 public:
  explicit Form11(QWidget* parent = nullptr);
  ~Form11() override;

  // Shows the end of the help text when Check1 is checked, else the top (the
  // caret after the first character). No selection, no change of focus.
  void Montre_Fin_Texte();
  // Appends Texte and two CR LF line breaks, then Montre_Fin_Texte.
  void AjouteTexte(const QString& Texte);

  // The whole text of Text1 with CR LF line breaks, as the help text is
  // written; SetText replaces it and puts the caret at the start.
  QString Text() const;
  void SetText(const QString& text);
  // Caret position and selection length of Text1, counted in the characters
  // of Text(): a line break counts as its two characters CR and LF.
  int SelStart() const;
  int SelLength() const;
  // Puts the caret at position (clamped to the text), selects nothing and
  // scrolls it into view; the focus stays where it is.
  void SetSelStart(int position);

 signals:
  // Emitted when "Quit" (or closing it) unloads the window; it deletes itself
  // afterwards.
  void Unloaded();

 protected:
  // Closing the window any way unloads it.
  void closeEvent(QCloseEvent* event) override;

 private:
  friend std::vector<ControlLayout> Form11Controls(Form11& form);

  void Check1_Click();
  void Command2_Click();

  QCheckBox* Check1 = nullptr;
  QPlainTextEdit* Text1 = nullptr;
  QGroupBox* Frame1 = nullptr;
  QPushButton* Command1 = nullptr;
  QPushButton* Command2 = nullptr;
  QLabel* lblCompanyProduct = nullptr;
  QLabel* lblProductName1 = nullptr;
  QLabel* lblPlatform = nullptr;
  QLabel* lblVersion = nullptr;
  QLabel* lblCopyright = nullptr;
  QLabel* imgLogo = nullptr;
  QLabel* Label1 = nullptr;
};

}  // namespace kv::ui
