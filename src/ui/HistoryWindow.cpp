#include "ui/HistoryWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeWidget>

#include "ui/Colors.h"
#include "ui/Layouts.h"

namespace kv::ui {

namespace {

enum Column { kProgram, kRemote, kConnections, kFirstSeen, kLastSeen, kMark, kColumns };

// Red as the verdict paints an intruder's tool.
constexpr uint32_t kSuspiciousColor = Rgb(255, 0, 0);

// The desktop's palette with every role set, so that a control given it
// inherits none of its parent's colours.
QPalette OwnPalette(const QPalette& desktop) {
  QPalette own;
  for (const QPalette::ColorGroup group :
       {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    for (int role = 0; role < QPalette::NColorRoles; ++role) {
      const auto colorRole = static_cast<QPalette::ColorRole>(role);
      own.setColor(group, colorRole, desktop.color(group, colorRole));
    }
  }
  return own;
}

}  // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent) {
  BuildWindow(this, kHistoryWindowSpec, HistoryWindowControls(*this));
  lines_->setColumnCount(kColumns);
  lines_->setHeaderLabels(
      {"program", "remote", "count", "first seen (UTC)", "last seen (UTC)", ""});
  // The header is drawn as the window's buttons are, not in the list's colours.
  lines_->header()->setPalette(OwnPalette(QApplication::palette()));
  lines_->header()->setStretchLastSection(true);
  lines_->setRootIsDecorated(false);
  lines_->setUniformRowHeights(true);
  lines_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Twips, as the layout: every column in view beside the vertical bar.
  const int widths[kColumns] = {1875, 1950, 675, 1725, 1725, 450};
  for (int column = 0; column < kColumns; ++column) {
    lines_->setColumnWidth(column, TwipsToPixels(this, {0, 0, widths[column], 0}).width());
  }
  problem_->setVisible(false);
  more_->setEnabled(false);
  for (QDateTimeEdit* time : {from_, to_}) {
    time->setTimeSpec(Qt::UTC);
    time->setDisplayFormat("yyyy-MM-dd HH:mm:ss");
    connect(time, &QDateTimeEdit::dateTimeChanged, this, [this] {
      emit PeriodEdited(from_->dateTime().toSecsSinceEpoch(), to_->dateTime().toSecsSinceEpoch());
    });
  }
  connect(filterBox_, &QLineEdit::textEdited, this, &HistoryWindow::FilterEdited);
  connect(more_, &QPushButton::clicked, this, &HistoryWindow::MoreClicked);
  connect(csv_, &QPushButton::clicked, this, &HistoryWindow::CsvClicked);
  connect(jsonLines_, &QPushButton::clicked, this, &HistoryWindow::JsonLinesClicked);
  connect(quit_, &QPushButton::clicked, this, &HistoryWindow::QuitClicked);
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::ShowPeriod(int64_t from, int64_t to) {
  // Shown, not edited: no PeriodEdited.
  const QSignalBlocker fromBlocked(from_);
  const QSignalBlocker toBlocked(to_);
  from_->setDateTime(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
  to_->setDateTime(QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
}

void HistoryWindow::ClearLines() { lines_->clear(); }

void HistoryWindow::AddLines(const std::vector<core::HistoryLine>& lines) {
  QList<QTreeWidgetItem*> items;
  items.reserve(static_cast<qsizetype>(lines.size()));
  for (const core::HistoryLine& line : lines) {
    auto* item = new QTreeWidgetItem(QStringList{
        QString::fromStdString(line.program), QString::fromStdString(line.remote),
        QString::fromStdString(line.connections), QString::fromStdString(line.firstSeen),
        QString::fromStdString(line.lastSeen), QString::fromStdString(line.mark)});
    item->setTextAlignment(kConnections, Qt::AlignRight | Qt::AlignVCenter);
    if (line.suspicious) {
      for (int column = 0; column < kColumns; ++column) {
        item->setForeground(column, ColorFromDesign(kSuspiciousColor));
      }
    }
    items.push_back(item);
  }
  lines_->addTopLevelItems(items);
}

void HistoryWindow::ShowProblem(const QString& problem) {
  problem_->setText(problem);
  problem_->setVisible(!problem.isEmpty());
  lines_->setVisible(problem.isEmpty());
}

void HistoryWindow::ShowStatus(const QString& status) { status_->setText(status); }

void HistoryWindow::EnableMore(bool enabled) { more_->setEnabled(enabled); }

void HistoryWindow::EnableExports(bool enabled) {
  csv_->setEnabled(enabled);
  jsonLines_->setEnabled(enabled);
}

void HistoryWindow::closeEvent(QCloseEvent* event) {
  emit CloseRequested();
  event->accept();
}

}  // namespace kv::ui
