#pragma once
// Small text rules shared by every layer.

#include <string>
#include <string_view>

namespace kv::core {

// Without the spaces (only spaces, not tabs) at both ends.
std::string_view TrimSpaces(std::string_view text);

// Equal when letter case is ignored (ASCII letters only; other bytes must be
// equal).
bool EqualsIgnoringCase(std::string_view a, std::string_view b);
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix);

// A text from outside the program (a process name, a path, a host name) made
// safe to show on one line and to save: valid UTF-8 is kept, but control
// characters are written "\x1b", bytes that are not UTF-8 "\xNN" (so the
// original bytes can be told from the text), and the characters that break a
// line (C1 controls, line and paragraph separators) or show nothing of their
// own (the format characters of core/Unicode.h: zero-width, bidirectional,
// tags ...) "\u202e", or "\U000e0041" past U+FFFF. Texts without such
// characters come back unchanged.
std::string EscapeForDisplay(std::string_view bytes);

// The text as it reads: its format characters removed, everything else
// (bytes that are not UTF-8 too) kept.
std::string WithoutFormatCharacters(std::string_view bytes);

}  // namespace kv::core
