#include "ui/HistoryWindow.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ui/Colors.h"
#include "ui/Layouts.h"

namespace kv::ui {

namespace {

enum Column { kProgram, kRemote, kConnections, kFirstSeen, kLastSeen, kMark, kColumns };

// Red as the verdict paints an intruder's tool.
constexpr uint32_t kSuspiciousColor = Rgb(255, 0, 0);

}  // namespace

HistoryWindow::HistoryWindow(QWidget* parent) : QWidget(parent) {
  BuildWindow(this, kHistoryWindowSpec, HistoryWindowControls(*this));
  lines_->setColumnCount(kColumns);
  lines_->setHeaderLabels(
      {"program", "remote", "connections", "first seen (UTC)", "last seen (UTC)", ""});
  lines_->setRootIsDecorated(false);
  lines_->setUniformRowHeights(true);
  lines_->setSelectionMode(QAbstractItemView::SingleSelection);
  const int widths[kColumns] = {170, 150, 75, 125, 125, 40};
  for (int column = 0; column < kColumns; ++column) lines_->setColumnWidth(column, widths[column]);
  problem_->setVisible(false);
  more_->setEnabled(false);
  connect(filterBox_, &QLineEdit::textEdited, this, &HistoryWindow::FilterEdited);
  connect(more_, &QPushButton::clicked, this, &HistoryWindow::MoreClicked);
  connect(csv_, &QPushButton::clicked, this, &HistoryWindow::CsvClicked);
  connect(jsonLines_, &QPushButton::clicked, this, &HistoryWindow::JsonLinesClicked);
  connect(quit_, &QPushButton::clicked, this, &HistoryWindow::QuitClicked);
}

HistoryWindow::~HistoryWindow() = default;

void HistoryWindow::ShowPeriod(const QString& period) { period_->setText(period); }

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
