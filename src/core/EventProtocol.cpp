#include "core/EventProtocol.h"

#include <charconv>

#include "core/FieldText.h"
#include "core/Hex.h"
#include "core/Text.h"

namespace kv::core {
namespace {

using Kind = KernelEvent::Kind;

// One kind of line: its leading word and how many fields follow it. ParseKernelEvent rejects a
// line whose count differs before it reads any field.
struct KindWord {
  Kind kind;
  std::string_view word;
  size_t fields;  // after the word
};

// Both directions search this table: FormatKernelEvent for the word of a kind, ParseKernelEvent
// for the kind of a word. Connect's 13 is the largest count and sets Fields::kKept.
constexpr KindWord kKinds[] = {
    {Kind::Connect, "connect", 13},  {Kind::Established, "established", 3},
    {Kind::Refused, "refused", 3},   {Kind::Ended, "ended", 2},
    {Kind::Accepted, "accepted", 5}, {Kind::Lost, "lost", 1},
};

constexpr std::string_view kVerified = "verified";
constexpr std::string_view kUnverified = "unverified";

std::string EndpointField(const EventEndpoint& endpoint) {
  return HexText(endpoint.bytes.data(), endpoint.ipv6 ? 16 : 4) + ":" +
         std::to_string(endpoint.port);
}

// The fields of a line: the kind word and what follows it, as many as the
// longest line has kept, and how many there were in all.
struct Fields {
  // Fields past the fourteenth are only counted, never stored; the count check in ParseKernelEvent
  // rejects such lines before any index above 13 could be read.
  static constexpr size_t kKept = 14;  // connect: the word and 13 fields
  std::array<std::string_view, kKept> kept;
  size_t count = 0;
  std::string_view operator[](size_t i) const { return kept[i]; }
};

// Splits a line at single spaces; false for an empty field (two spaces, a
// space at either end).
bool SplitFields(std::string_view line, Fields* fields) {
  size_t start = 0;
  for (;;) {
    // When no space is left, space is npos and substr takes the rest of the line as the last
    // field.
    const size_t space = line.find(' ', start);
    const std::string_view field = line.substr(start, space - start);
    // This catches a leading or trailing space and two spaces in a row; an empty line yields one
    // empty field and fails here too.
    if (field.empty()) return false;
    if (fields->count < Fields::kKept) fields->kept[fields->count] = field;
    ++fields->count;
    if (space == std::string_view::npos) return true;
    start = space + 1;
  }
}

template <typename Value>
bool ParseNumber(std::string_view field, Value* value) {
  // Only canonical decimal passes: "0" is accepted, while "007" and "" fail. from_chars then
  // rejects a sign, a non-digit and a value too large for Value (a port above 65535 fails for
  // uint16_t), and the end check rejects trailing bytes.
  if (field.empty() || (field.size() > 1 && field[0] == '0')) return false;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), *value);
  return ec == std::errc() && end == field.data() + field.size();
}

// Upper-case digits give -1, so an endpoint is read only in the lower-case form HexText writes.
int LowerHexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool ParseEndpoint(std::string_view field, EventEndpoint* endpoint) {
  const size_t colon = field.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view address = field.substr(0, colon);
  // The address length alone picks the family: 8 digits is IPv4, 32 is IPv6. Bytes is cleared
  // first, so an IPv4 address leaves the last twelve bytes at zero, which matters because the
  // defaulted operator== compares all sixteen.
  if (address.size() != 8 && address.size() != 32) return false;
  endpoint->ipv6 = address.size() == 32;
  endpoint->bytes = {};
  for (size_t i = 0; i < address.size(); i += 2) {
    const int high = LowerHexValue(address[i]);
    const int low = LowerHexValue(address[i + 1]);
    if (high < 0 || low < 0) return false;
    endpoint->bytes[i / 2] = static_cast<uint8_t>(high * 16 + low);
  }
  return ParseNumber(field.substr(colon + 1), &endpoint->port);
}

// The fields after the kind word; false and *why at the first that is wrong.
class FieldParser {
 public:
  explicit FieldParser(const Fields& fields) : fields_(fields) {}

  template <typename Value>
  bool Number(const char* name, Value* value) {
    return Check(name, ParseNumber(Take(), value));
  }
  bool Cookie(uint64_t* cookie) {
    // A cookie must parse as a number and also be nonzero; both failures report "bad cookie".
    return Number("cookie", cookie) && Check("cookie", *cookie != 0);
  }
  bool Endpoint(const char* name, EventEndpoint* endpoint) {
    return Check(name, ParseEndpoint(Take(), endpoint));
  }
  bool Text(const char* name, std::string* text) {
    return Check(name, UnescapeField(Take(), text));
  }
  bool OptionalText(const char* name, std::optional<std::string>* text) {
    return Check(name, ParseOptionalTextField(Take(), text));
  }
  bool Word(const char* name, std::string_view yes, std::string_view no, bool* value) {
    // *value is set before the check, so a field that is neither word leaves false in *value and
    // fails.
    const std::string_view field = Take();
    *value = field == yes;
    return Check(name, field == yes || field == no);
  }
  bool Check(const char* name, bool good) {
    // Only the first failure's name is kept, so Why() names the field where parsing stopped; the
    // && chains in ParseFields stop there anyway.
    if (!good && why_.empty()) why_ = std::string("bad ") + name;
    return good;
  }
  const std::string& Why() const { return why_; }

 private:
  std::string_view Take() { return fields_[next_++]; }

  const Fields& fields_;
  // Starts at 1 to pass over the kind word in field 0.
  size_t next_ = 1;
  std::string why_;
};

// Reads the fields in the order FormatKernelEvent writes them. The field count was checked
// already, so each Take stays in range. The family check compares local and remote only after both
// are parsed.
bool ParseFields(FieldParser& p, KernelEvent* event) {
  switch (event->kind) {
    case Kind::Connect:
      return p.Cookie(&event->cookie) && p.Number("pid", &event->pid) &&
             p.Number("start", &event->start) && p.Number("uid", &event->uid) &&
             p.Text("command", &event->command) && p.Number("netns", &event->netns) &&
             p.Endpoint("local endpoint", &event->local) &&
             p.Endpoint("remote endpoint", &event->remote) &&
             p.Check("remote endpoint (not of the local one's family)",
                     event->local.ipv6 == event->remote.ipv6) &&
             p.Number("boot time", &event->bootNs) &&
             p.Number("image volume", &event->image.volume) &&
             p.Number("image index", &event->image.index) &&
             p.Word("image check", kVerified, kUnverified, &event->imageVerified) &&
             p.OptionalText("image path", &event->imagePath) &&
             p.Check("image path (verified but missing)",
                     !event->imageVerified || event->imagePath.has_value());
    case Kind::Established:
    case Kind::Refused:
      return p.Cookie(&event->cookie) && p.Number("local port", &event->local.port) &&
             p.Number("boot time", &event->bootNs);
    case Kind::Ended:
      return p.Cookie(&event->cookie) && p.Number("boot time", &event->bootNs);
    case Kind::Accepted:
      return p.Cookie(&event->cookie) && p.Number("netns", &event->netns) &&
             p.Endpoint("local endpoint", &event->local) &&
             p.Endpoint("remote endpoint", &event->remote) &&
             p.Check("remote endpoint (not of the local one's family)",
                     event->local.ipv6 == event->remote.ipv6) &&
             p.Number("boot time", &event->bootNs);
    case Kind::Lost:
      // The total must be nonzero (the bool conversion fails on 0); whether it grows is checked by
      // the reader, which remembers the previous total.
      return p.Number("lost total", &event->lostTotal) && p.Check("lost total", event->lostTotal);
  }
  // Reached only for a kind value outside the enum's named values.
  return false;
}

// Shows at most the first 120 bytes of a faulty line, passed through EscapeForDisplay, with "..."
// when cut, so a 16 KiB line still gives a short message.
std::string Quoted(std::string_view line) {
  constexpr size_t kShown = 120;
  std::string text = EscapeForDisplay(line.substr(0, kShown));
  if (line.size() > kShown) text += "...";
  return "\"" + text + "\"";
}

}  // namespace

std::string FormatKernelEvent(const KernelEvent& event) {
  std::string line;
  // Picks the word of the event's kind; a kind not in kKinds would leave line empty.
  for (const KindWord& kind : kKinds) {
    if (kind.kind == event.kind) line = kind.word;
  }
  const auto add = [&line](const std::string& field) {
    line += ' ';
    line += field;
  };
  const auto number = [&add](uint64_t value) { add(std::to_string(value)); };
  // A lost line carries only its total and no cookie, so it returns before the cookie that every
  // other kind writes next.
  if (event.kind == Kind::Lost) {
    number(event.lostTotal);
    return line;
  }
  number(event.cookie);
  switch (event.kind) {
    case Kind::Connect:
      number(event.pid);
      number(event.start);
      number(event.uid);
      add(EscapeField(event.command));
      number(event.netns);
      add(EndpointField(event.local));
      add(EndpointField(event.remote));
      number(event.bootNs);
      number(event.image.volume);
      number(event.image.index);
      add(std::string(event.imageVerified ? kVerified : kUnverified));
      add(OptionalTextField(event.imagePath));
      break;
    case Kind::Established:
    case Kind::Refused:
      number(event.local.port);
      number(event.bootNs);
      break;
    case Kind::Ended:
      number(event.bootNs);
      break;
    case Kind::Accepted:
      number(event.netns);
      add(EndpointField(event.local));
      add(EndpointField(event.remote));
      number(event.bootNs);
      break;
    case Kind::Lost:
      break;
  }
  return line;
}

std::optional<KernelEvent> ParseKernelEvent(std::string_view line, std::string* error) {
  const auto fail = [&](const std::string& why) {
    *error = why + " in event line " + Quoted(line);
    return std::nullopt;
  };
  Fields fields;
  // Splitting comes first so the count check below rejects extra or missing fields by number
  // alone: "ended 5" gives "1 fields where ended has 2", since kind->fields leaves out the word
  // itself.
  if (!SplitFields(line, &fields)) return fail("an empty field");
  const KindWord* kind = nullptr;
  for (const KindWord& candidate : kKinds) {
    if (candidate.word == fields[0]) kind = &candidate;
  }
  if (kind == nullptr) return fail("an unknown event");
  if (fields.count != kind->fields + 1) {
    return fail(std::to_string(fields.count - 1) + " fields where " + std::string(kind->word) +
                " has " + std::to_string(kind->fields));
  }
  KernelEvent event;
  event.kind = kind->kind;
  FieldParser parser(fields);
  // Why() names the first bad field, e.g. "bad cookie" for "ended 0 12", whose cookie parses as 0.
  if (!ParseFields(parser, &event)) return fail(parser.Why());
  return event;
}

bool KernelEventReader::Feed(std::string_view data, std::vector<KernelEvent>* events,
                             std::string* error) {
  // After any failure, every later call returns the stored message without looking at data.
  if (!failure_.empty()) return *error = failure_, false;
  pending_.append(data);
  size_t start = 0;
  // Each complete line is cut from pending_ without copying. A failing line appends nothing, but
  // events from earlier lines of this chunk stay in *events.
  for (size_t end; (end = pending_.find('\n', start)) != std::string::npos; start = end + 1) {
    if (!TakeLine(std::string_view(pending_).substr(start, end - start), events, error)) {
      failure_ = *error;
      return false;
    }
  }
  // Only the unterminated tail stays buffered for the next Feed.
  pending_.erase(0, start);
  // A tail this long can never become a valid line, since kLongestEventLine counts the "\n". Its
  // number is lineNumber_ + 1 because the reader has not taken it yet.
  if (pending_.size() >= kLongestEventLine) {
    failure_ = "line " + std::to_string(lineNumber_ + 1) + ": longer than " +
               std::to_string(kLongestEventLine) + " bytes";
    return *error = failure_, false;
  }
  return true;
}

bool KernelEventReader::TakeLine(std::string_view line, std::vector<KernelEvent>* events,
                                 std::string* error) {
  // Lines are numbered from 1 with the heading included, so messages match the stream's own line
  // numbers.
  ++lineNumber_;
  // Made only for a fault: a good line costs no text.
  const auto where = [this] { return "line " + std::to_string(lineNumber_) + ": "; };
  // The first line must be exactly the heading, and it yields no event.
  if (lineNumber_ == 1) {
    if (line == kEventStreamHeading) return true;
    return *error = where() + "not the heading \"" + std::string(kEventStreamHeading) + "\" but " +
                    Quoted(line),
           false;
  }
  std::string why;
  auto event = ParseKernelEvent(line, &why);
  if (!event) return *error = where() + why, false;
  if (event->kind == KernelEvent::Kind::Lost) {
    // Totals must rise strictly: lostTotal_ starts at 0, so the first lost line needs at least 1,
    // and a total of 7 after 7 fails.
    if (event->lostTotal <= lostTotal_) {
      return *error = where() + "the lost total " + std::to_string(event->lostTotal) +
                      " does not grow from " + std::to_string(lostTotal_),
             false;
    }
    lostTotal_ = event->lostTotal;
  }
  // Only events that passed every check are appended.
  events->push_back(std::move(*event));
  return true;
}

}  // namespace kv::core
