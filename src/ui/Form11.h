#pragma once
// The help and about window, with its own small behaviour.

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kv::ui {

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

 signals:
  // Emitted when "Quit" unloads the window (it deletes itself afterwards).
  void Unloaded();

 private:
  void Check1_Click();
  void Command1_Click();
  void Command2_Click();
};

}  // namespace kv::ui
