#pragma once
// The programs intruders are known to use, as data: the built-in names and
// the entries an administrator (/etc/kelvaro/known-tools) or the user
// ($XDG_CONFIG_HOME/kelvaro/known-tools) adds, and how a running program is
// matched against them.
//
// One entry a line; "#" starts a comment (to the end of the line), blank
// lines are ignored:
//
//   name <image name>               a program known by its file name
//   sha256 <64 hex digits> <label>  a program known by its image's content,
//                                   whatever it is called; label says what it is
//
// The image name and the label are the rest of the line, spaces inside kept,
// spaces around removed.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kv::core {

struct KnownTool {
  enum class Kind { Name, Sha256 };
  Kind kind = Kind::Name;
  std::string name;    // Name: the image name as written
  std::string sha256;  // Sha256: 64 lower-case hexadecimal digits
  std::string label;   // Sha256: what the tool is ("putty.exe")
  std::string file;    // where the entry was read, and on which line (from 1)
  size_t line = 0;
};

struct KnownToolsText {
  std::vector<KnownTool> tools;
  // One text a bad line, ready for the message line:
  // "/etc/kelvaro/known-tools:3: sha256 needs 64 hexadecimal digits". A bad
  // line is skipped; the others still count.
  std::vector<std::string> errors;
};

// The entries of one file's text; fileName only names it in the errors.
KnownToolsText ParseKnownTools(std::string_view text, std::string_view fileName);

// How a running program matched the known tools.
struct KnownToolMatch {
  enum class By {
    None,          // not a known tool
    Name,          // its image name is a known name
    OriginalName,  // the original file name its executable carries is (Windows)
    Sha256,        // its image's SHA-256 is on the list, whatever its name
  };
  By by = By::None;
  std::string tool;  // the known name, or the label of the hash's entry

  explicit operator bool() const { return by != By::None; }
};

class KnownTools {
 public:
  // The built-in names (SuspiciousPrograms()) followed by the names and
  // hashes of added entries. Where two entries name one hash, the first
  // one's label is told (the administrator's file is read first).
  explicit KnownTools(const std::vector<KnownTool>& added = {});

  // A program running as name (as the lists show it), with the SHA-256 of
  // its image when known (64 hexadecimal digits, any case) and the original
  // file name its executable carries when it has one. A known name wins (it
  // says everything already), then a known hash, then the original name.
  // Names are compared as ComparableProgramName makes them.
  KnownToolMatch Match(std::string_view name, std::optional<std::string_view> sha256 = std::nullopt,
                       std::optional<std::string_view> originalName = std::nullopt) const;

  // Every known name, built-in ones first: what the hidden list of
  // suspicious names holds.
  const std::vector<std::string>& Names() const { return names_; }

 private:
  // Looked up by a string_view, without a string made for it: every listed
  // row with a known hash is looked up once a check.
  struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>()(text); }
  };

  std::vector<std::string> names_;
  std::vector<std::string> comparableNames_;
  // The label of each known hash (64 lower-case hexadecimal digits).
  std::unordered_map<std::string, std::string, TextHash, std::equal_to<>> labels_;
};

// The program as the warning names it: what it runs as, and what it is when
// it was known otherwise than by that name ("svchost.exe (is putty.exe by its
// SHA-256)", "setup.exe (is putty.exe by its original file name)"); the name
// alone when it matched by name or not at all. runsAs comes as shown (made
// fit to show already); the tool's name or label is made fit to show here.
std::string KnownToolText(std::string_view runsAs, const KnownToolMatch& match);

}  // namespace kv::core
