#include "core/CaptureReport.h"

#include <charconv>

#include "core/FieldText.h"

namespace kv::core {
namespace {

constexpr std::string_view kMissing = kMissingField;

template <typename Number>
std::string NumberField(const std::optional<Number>& value) {
  return value ? std::to_string(*value) : std::string(kMissing);
}

std::string TextField(const std::optional<std::string>& value) { return OptionalTextField(value); }

// Reads the lines of a report one field at a time.
class FieldReader {
 public:
  explicit FieldReader(std::string_view line) : rest_(line) {}

  bool Next(std::string_view* field) {
    if (rest_.empty()) return false;
    const size_t space = rest_.find(' ');
    *field = rest_.substr(0, space);
    rest_ = space == std::string_view::npos ? std::string_view() : rest_.substr(space + 1);
    return !field->empty();
  }
  std::string_view Rest() const { return rest_; }
  bool AtEnd() const { return rest_.empty(); }

  template <typename Value>
  bool Number(std::optional<Value>* value) {
    std::string_view field;
    if (!Next(&field)) return false;
    if (field == kMissing) {
      value->reset();
      return true;
    }
    Value number{};
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), number);
    if (ec != std::errc() || end != field.data() + field.size()) return false;
    *value = number;
    return true;
  }

  bool Text(std::optional<std::string>* value) {
    std::string_view field;
    return Next(&field) && ParseOptionalTextField(field, value);
  }

 private:
  std::string_view rest_;
};

bool IsHolder(char c) {
  return c == static_cast<char>(Holder::Process) || c == static_cast<char>(Holder::Hidden) ||
         c == static_cast<char>(Holder::None) || c == static_cast<char>(Holder::Orphan);
}

bool ParseRow(FieldReader& fields, CaptureLine* line) {
  std::string_view holder;
  std::optional<std::string> space;
  if (!fields.Next(&holder) || holder.size() != 1 || !IsHolder(holder[0]) || !fields.Text(&space)) {
    return false;
  }
  line->socket = true;
  line->holder = static_cast<Holder>(holder[0]);
  line->space = space.value_or("");
  line->text = std::string(fields.Rest());
  return true;
}

bool ParseProcess(FieldReader& fields, ProcessRow* process) {
  std::optional<uint32_t> id;
  std::optional<uint64_t> volume;
  std::optional<uint64_t> index;
  if (!fields.Number(&id) || !id || !fields.Number(&process->StartTime) ||
      !fields.Number(&process->User) || !fields.Number(&volume) || !fields.Number(&index) ||
      !fields.Number(&process->ImageChanged) || !fields.Text(&process->Name) ||
      !fields.Text(&process->ExecutablePath) || !fields.AtEnd()) {
    return false;
  }
  process->ProcessId = id;
  if (volume.has_value() != index.has_value()) return false;
  if (process->ImageChanged && !volume) return false;
  if (volume) process->Image = FileIdentity{*volume, *index};
  return true;
}

bool IsDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

std::string FormatCaptureReport(const CaptureReport& report) {
  std::string text(kCaptureReportHeading);
  text += '\n';
  size_t lines = 1;
  for (const CaptureLine& line : report.lines) {
    if (line.socket) {
      text += "row ";
      text += static_cast<char>(line.holder);
      text += ' ';
      text += line.space.empty() ? std::string(kMissing) : EscapeField(line.space);
      text += ' ';
    } else {
      text += "line ";
    }
    text += line.text;
    text += '\n';
    ++lines;
  }
  for (const ProcessRow& process : report.processes) {
    const std::string fields[] = {
        NumberField(process.ProcessId),
        NumberField(process.StartTime),
        NumberField(process.User),
        process.Image ? std::to_string(process.Image->volume) : std::string(kMissing),
        process.Image ? std::to_string(process.Image->index) : std::string(kMissing),
        NumberField(process.ImageChanged),
        TextField(process.Name),
        TextField(process.ExecutablePath)};
    text += "process";
    for (const std::string& field : fields) {
      text += ' ';
      text += field;
    }
    text += '\n';
    ++lines;
  }
  text += "digest ";
  text += report.digest;
  text += "\nend ";
  text += std::to_string(lines + 1);
  text += '\n';
  return text;
}

std::optional<CaptureReport> ParseCaptureReport(std::string_view output, std::string* error) {
  CaptureReport report;
  size_t number = 0;
  bool digest = false;
  auto fail = [&](const std::string& why) -> std::optional<CaptureReport> {
    *error =
        "the capture helper's report is not valid (line " + std::to_string(number) + "): " + why;
    return std::nullopt;
  };
  while (!output.empty()) {
    const size_t end = output.find('\n');
    if (end == std::string_view::npos) return fail("it ends in the middle of a line");
    const std::string_view line = output.substr(0, end);
    output.remove_prefix(end + 1);
    ++number;
    if (number == 1) {
      if (line != kCaptureReportHeading) return fail("not a report this program can read");
      continue;
    }
    if (line.find('\r') != std::string_view::npos) return fail("a carriage return");
    FieldReader fields(line);
    std::string_view word;
    if (!fields.Next(&word)) return fail("an empty line");
    if (word == "end") {
      std::optional<size_t> count;
      if (!digest || !fields.Number(&count) || !fields.AtEnd() || count != number - 1) {
        return fail("the end does not match what came before it");
      }
      if (!output.empty()) return fail("more follows the end");
      return report;
    }
    if (digest) return fail("\"" + std::string(word) + "\" after the digest");
    if (word == "line" || word == "row") {
      if (!report.processes.empty()) return fail("a line after the processes");
      CaptureLine captured;
      if (word == "line") {
        captured.text = std::string(line.substr(word.size() + (line.size() > word.size())));
      } else if (!ParseRow(fields, &captured)) {
        return fail("a malformed socket row");
      }
      report.lines.push_back(std::move(captured));
    } else if (word == "process") {
      ProcessRow process;
      if (!ParseProcess(fields, &process)) return fail("a malformed process");
      report.processes.push_back(std::move(process));
    } else if (word == "digest") {
      std::string_view value;
      if (!fields.Next(&value) || !fields.AtEnd() || !IsDigest(value)) {
        return fail("a malformed digest");
      }
      report.digest = std::string(value);
      digest = true;
    } else {
      return fail("unknown word \"" + std::string(word) + "\"");
    }
  }
  if (number == 0) {
    *error = "the capture helper reported nothing";
    return std::nullopt;
  }
  return fail("it has no end");
}

}  // namespace kv::core
