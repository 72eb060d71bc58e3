#pragma once
// What the capture helper hands the program on its standard output: the
// connection table as it wrote it into the capture file, and what that
// file's layout cannot say (who holds each socket, the network namespace it
// lives in, each holder's identity). The program gives its verdict on this
// report alone, never on the file, which anyone running as the user could
// rewrite after the helper put it in place.
//
//   kelvaro-capture 2
//   line <text>                          a line of the file that is no socket
//   row <holder> <space> <text>          a socket's line, in file order
//   process <id> <start> <user> <volume> <index> <changed> <name> <path>
//   digest <SHA-256 of the file as written, 64 lower-case hex digits>
//   end <number of lines before this one>
//
// Fields are parted by one space; <text> is the rest of the line. Missing
// values are "-"; <space>, <name> and <path> are escaped: bytes up to the
// space, DEL and "%" as "%XX", a value that is "-" itself as "%2D" and an
// empty one as "%".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ProcessRow.h"

namespace kv::core {

inline constexpr std::string_view kCaptureReportHeading = "kelvaro-capture 2";

// Who holds a socket, as far as the helper could tell.
enum class Holder : char {
  Process = 'p',  // the process whose identifier the row names
  Hidden = 'h',   // someone may, but the user may not see who (or it could not be read)
  None = 'n',     // every process was looked at: none holds it (parked in a ring or queue)
  Orphan = 'o',   // closed by its program; the system finishes it alone
};

struct CaptureLine {
  std::string text;     // the line as the capture file has it, without CR LF
  bool socket = false;  // a socket's row; the two fields below are its
  Holder holder = Holder::Process;
  // The network namespace the socket lives in, as the user should read it
  // ("netns web", "net:[4026532290]"); empty for the helper's own.
  std::string space;
};

struct CaptureReport {
  std::vector<CaptureLine> lines;
  std::vector<ProcessRow> processes;  // every holder of a listed socket, by identifier
  std::string digest;                 // of the capture file as written
};

std::string FormatCaptureReport(const CaptureReport& report);

// The report of a whole standard output; nullopt and *error for anything
// else (another version, a line out of place, a missing end).
std::optional<CaptureReport> ParseCaptureReport(std::string_view output, std::string* error);

}  // namespace kv::core
