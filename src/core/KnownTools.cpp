#include "core/KnownTools.h"

#include <algorithm>

#include "core/SuspiciousPrograms.h"
#include "core/Text.h"

namespace kv::core {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word of text, and the rest of it after the blanks that follow.
std::string_view FirstWord(std::string_view text, std::string_view* rest) {
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  const std::string_view word = text.substr(0, end);
  *rest = TrimBlanks(text.substr(end));
  return word;
}

bool IsHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 64 hexadecimal digits in lower case, or empty when text is not that.
std::string Sha256Digits(std::string_view text) {
  if (text.size() != 64) return {};
  std::string digits;
  for (const char c : text) {
    if (!IsHexDigit(c)) return {};
    digits += (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return digits;
}

// Why a line (without its comment, trimmed, not empty) is no entry; empty
// when it is one, then in *tool.
std::string ReadEntry(std::string_view line, KnownTool* tool) {
  std::string_view rest;
  const std::string_view keyword = FirstWord(line, &rest);
  if (keyword == "name") {
    if (rest.empty()) return "name needs the image name after it";
    if (ComparableProgramName(rest).empty()) return "the image name is empty once trimmed";
    tool->kind = KnownTool::Kind::Name;
    tool->name = std::string(rest);
    return {};
  }
  if (keyword == "sha256") {
    std::string_view label;
    const std::string_view digits = FirstWord(rest, &label);
    tool->sha256 = Sha256Digits(digits);
    if (tool->sha256.empty()) return "sha256 needs 64 hexadecimal digits";
    if (label.empty()) return "sha256 needs a label after the digits (what the tool is)";
    tool->kind = KnownTool::Kind::Sha256;
    tool->label = std::string(label);
    return {};
  }
  return "unknown entry \"" + EscapeForDisplay(keyword) + "\" (expected name or sha256)";
}

}  // namespace

KnownToolsText ParseKnownTools(std::string_view text, std::string_view fileName) {
  KnownToolsText parsed;
  size_t number = 0;
  while (!text.empty()) {
    ++number;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    const size_t comment = line.find('#');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    line = TrimBlanks(line);
    if (line.empty()) continue;
    KnownTool tool;
    std::string why = line.find('\0') != std::string_view::npos ? "a NUL byte in the line"
                                                                : ReadEntry(line, &tool);
    if (!why.empty()) {
      parsed.errors.push_back(EscapeForDisplay(fileName) + ":" + std::to_string(number) + ": " +
                              why);
      continue;
    }
    tool.file = std::string(fileName);
    tool.line = number;
    parsed.tools.push_back(std::move(tool));
  }
  return parsed;
}

KnownTools::KnownTools(const std::vector<KnownTool>& added) : names_(SuspiciousPrograms()) {
  for (const KnownTool& tool : added) {
    if (tool.kind == KnownTool::Kind::Name) {
      names_.push_back(tool.name);
    } else {
      labels_.emplace(tool.sha256, tool.label);
    }
  }
  comparableNames_.reserve(names_.size());
  for (const std::string& name : names_) comparableNames_.push_back(ComparableProgramName(name));
}

KnownToolMatch KnownTools::Match(std::string_view name, std::optional<std::string_view> sha256,
                                 std::optional<std::string_view> originalName) const {
  const auto knownName = [this](std::string_view candidate) -> const std::string* {
    const std::string wanted = ComparableProgramName(candidate);
    if (wanted.empty()) return nullptr;
    for (size_t i = 0; i < comparableNames_.size(); ++i) {
      if (EqualsIgnoringCase(comparableNames_[i], wanted)) return &names_[i];
    }
    return nullptr;
  };
  if (const std::string* known = knownName(name)) return {KnownToolMatch::By::Name, *known};
  if (sha256 && !labels_.empty()) {
    // As the image worker gives it, lower case already; else made so.
    const bool lower =
        std::all_of(sha256->begin(), sha256->end(), [](char c) { return !(c >= 'A' && c <= 'F'); });
    const std::string digits = lower ? std::string() : Sha256Digits(*sha256);
    const auto found = labels_.find(lower ? *sha256 : std::string_view(digits));
    if (found != labels_.end()) return {KnownToolMatch::By::Sha256, found->second};
  }
  if (originalName) {
    if (const std::string* known = knownName(*originalName)) {
      return {KnownToolMatch::By::OriginalName, *known};
    }
  }
  return {};
}

std::string KnownToolText(std::string_view runsAs, const KnownToolMatch& match) {
  std::string text(runsAs);
  if (match.by == KnownToolMatch::By::Sha256) {
    text += " (is " + EscapeForDisplay(match.tool) + " by its SHA-256)";
  } else if (match.by == KnownToolMatch::By::OriginalName) {
    text += " (is " + EscapeForDisplay(match.tool) + " by its original file name)";
  }
  return text;
}

}  // namespace kv::core
