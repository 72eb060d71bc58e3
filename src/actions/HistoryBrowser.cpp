#include "actions/HistoryBrowser.h"

#include <QFileDialog>
#include <utility>

#include "core/JournalExport.h"
#include "platform/Files.h"

namespace kv::actions {

HistoryBrowser::HistoryBrowser(platform::MessageBoxService& messages, int64_t from, int64_t to)
    : window_(std::make_unique<ui::HistoryWindow>()),
      messages_(messages.ForWindow(static_cast<QWidget*>(window_.get()))) {
  connect(window_.get(), &ui::HistoryWindow::FilterEdited, this,
          [this](const QString& text) { SetFilter(text.toStdString()); });
  connect(window_.get(), &ui::HistoryWindow::PeriodEdited, this, &HistoryBrowser::SetPeriod);
  connect(window_.get(), &ui::HistoryWindow::MoreClicked, this, &HistoryBrowser::LoadMore);
  connect(window_.get(), &ui::HistoryWindow::CsvClicked, this,
          [this] { ChooseAndExport(HistoryFormat::Csv); });
  connect(window_.get(), &ui::HistoryWindow::JsonLinesClicked, this,
          [this] { ChooseAndExport(HistoryFormat::JsonLines); });
  connect(window_.get(), &ui::HistoryWindow::QuitClicked, this, &HistoryBrowser::Unload);
  connect(window_.get(), &ui::HistoryWindow::CloseRequested, this, &HistoryBrowser::Unload);
  ShowPeriod(from, to);
}

HistoryBrowser::~HistoryBrowser() = default;

void HistoryBrowser::ShowPeriod(int64_t from, int64_t to) {
  window_->ShowPeriod(from, to);
  SetPeriod(from, to);
}

void HistoryBrowser::SetPeriod(int64_t from, int64_t to) {
  Ask(listing_.Ask(from, to, listing_.Question().filter));
}

void HistoryBrowser::SetFilter(const std::string& text) {
  const core::HistoryQuery& question = listing_.Question();
  Ask(listing_.Ask(question.from, question.to, text));
}

void HistoryBrowser::LoadMore() {
  if (pageAsked_ || !listing_.MayHaveMore()) return;
  Ask(listing_.NextPage());
}

void HistoryBrowser::Ask(const core::HistoryQuery& query) {
  if (query.offset == 0) window_->ClearLines();
  pageAsked_ = true;
  window_->EnableMore(false);
  window_->ShowStatus("Reading the journal...");
  const uint64_t ticket = listing_.Ticket();
  reader_.AskGroups(query,
                    [this, ticket, offset = query.offset](const platform::Status& read,
                                                          std::vector<core::HistoryGroup> groups) {
                      TakeGroups(ticket, offset, read, groups);
                    });
}

void HistoryBrowser::TakeGroups(uint64_t ticket, int64_t offset, const platform::Status& read,
                                const std::vector<core::HistoryGroup>& groups) {
  if (ticket != listing_.Ticket()) return;  // the user asked something else since
  pageAsked_ = false;
  if (!read) {
    window_->ShowProblem(QString::fromStdString(read.text()));
    window_->ShowStatus({});
    window_->EnableExports(false);
    emit Answered();
    return;
  }
  if (!listing_.Take(ticket, offset, groups)) return;
  window_->ShowProblem({});
  window_->EnableExports(true);
  const auto& lines = listing_.Lines();
  window_->AddLines({lines.end() - static_cast<std::ptrdiff_t>(groups.size()), lines.end()});
  window_->EnableMore(listing_.MayHaveMore());
  std::string status = std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines");
  if (listing_.MayHaveMore()) status += "; \"more\" reads the next page";
  window_->ShowStatus(QString::fromStdString(status));
  emit Answered();
}

void HistoryBrowser::ChooseAndExport(HistoryFormat format) {
  const bool csv = format == HistoryFormat::Csv;
  const QString path = QFileDialog::getSaveFileName(
      window_.get(), csv ? "Export the history as CSV" : "Export the history as JSON lines",
      csv ? "kelvaro-history.csv" : "kelvaro-history.jsonl",
      csv ? "CSV (*.csv)" : "JSON lines (*.jsonl)");
  if (!path.isEmpty()) Export(path.toStdString(), format);
}

void HistoryBrowser::Export(const std::string& path, HistoryFormat format) {
  window_->ShowStatus("Exporting...");
  reader_.AskRows(listing_.Question(), [this, path, format](const platform::Status& read,
                                                            std::vector<core::JournalRow> rows) {
    if (!read) return ExportFailed(read.text());
    const std::string text =
        format == HistoryFormat::Csv ? core::JournalCsv(rows) : core::JournalJsonLines(rows);
    if (platform::Status written = platform::WriteFileAtomically(path, text); !written) {
      return ExportFailed(written.text());
    }
    window_->ShowStatus(
        QString::fromStdString(std::to_string(rows.size()) + " journal rows exported to " + path));
    emit Exported(true);
  });
}

void HistoryBrowser::ExportFailed(const std::string& why) {
  window_->ShowStatus(QString::fromLatin1(kHistoryExportFailed));
  messages_->Show(std::string(kHistoryExportFailed) + ": " + why, platform::kProductTitle,
                  platform::MessageIcon::Critical);
  emit Exported(false);
}

void HistoryBrowser::Unload() {
  if (unloaded_) return;
  unloaded_ = true;
  window_->hide();
  deleteLater();
}

}  // namespace kv::actions
