// What the user does in the main window, as the window's signals.

#include <QAction>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include "ui/Form1.h"

namespace kv::ui {

void Form1::ConnectSignals() {
  // The hidden buttons (Command1, Command3, Command4, Command7, Command12)
  // raise nothing: no user can press them.
  const std::pair<QPushButton*, void (Form1::*)()> buttons[] = {
      {Command5, &Form1::WatchClicked},        {Command10, &Form1::WidthToggleClicked},
      {Command6, &Form1::HelpClicked},         {Command16, &Form1::TraceClicked},
      {Command2, &Form1::QuitClicked},         {Command8, &Form1::QuitClicked},
      {Command9, &Form1::KillClicked},         {Command17, &Form1::KillClicked},
      {Command11, &Form1::ProcessInfoClicked}, {Command14, &Form1::ProcessInfoClicked},
      {Command13, &Form1::LocationClicked},    {Command15, &Form1::LocationClicked},
      {Command18, &Form1::RemoteNameClicked},
  };
  for (const auto& [button, signal] : buttons) connect(button, &QPushButton::clicked, this, signal);
  connect(Timer1, &QTimer::timeout, this, &Form1::WatchTick);
  connect(fillTimer_, &QTimer::timeout, this, &Form1::ContinueFill);

  // The lists behave as list boxes do: a row set from code raises the
  // change only when the row changes; clearing a list raises nothing.
  // While the lists are being filled, a row chosen shows at once what it is
  // to show; a row on its way out (the lists are to show fewer) is taken
  // by the fill, and choosing it changes nothing.
  for (const ConnectionColumn column :
       {ConnectionColumn::Program, ConnectionColumn::Remote, ConnectionColumn::Path}) {
    connect(ListOf(column), &QListWidget::currentRowChanged, this, [this, column](int row) {
      if (row < 0 || !Wanted(column, row)) return;
      ShowRowNow(row);
      emit RowChanged(column, row);
    });
  }
  connect(List1, &QListWidget::itemClicked, this, [this] {
    // A click that changed the row has already raised RowChanged.
    const int row = List1->currentRow();
    if (row >= 0 && row == rowAtPress_ && Wanted(ConnectionColumn::Program, row)) {
      emit SelectedProgramClicked();
    }
  });
  List1->viewport()->installEventFilter(this);

  // The SHA-256 look-up has no designed button: it is offered on the path
  // list, which shows what the program is, as its context menu.
  auto* hashLookUp = new QAction(QStringLiteral("Look up its SHA-256 on the web"), List4);
  List4->setContextMenuPolicy(Qt::ActionsContextMenu);
  List4->addAction(hashLookUp);
  connect(hashLookUp, &QAction::triggered, this, &Form1::HashLookUpClicked);
}

}  // namespace kv::ui
