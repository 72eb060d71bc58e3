#include "core/ImageHashAnswer.h"

#include <charconv>
#include <type_traits>
#include <vector>

#include "core/FieldText.h"

namespace kv::core {
namespace {

constexpr std::string_view kHeading = "kelvaro-image-sha256 1 ";

// A decimal number with no leading zero (but 0 itself) and nothing else; a
// minus sign only before a signed one.
template <typename Number>
bool ReadNumber(std::string_view text, Number* number) {
  std::string_view digits = text;
  if (std::is_signed_v<Number> && !digits.empty() && digits.front() == '-') {
    digits.remove_prefix(1);
  }
  if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return false;
  if (digits.size() < text.size() && digits == "0") return false;  // "-0"
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return ec == std::errc() && end == text.data() + text.size();
}

bool IsLowerHex(std::string_view text) {
  for (const char c : text) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

std::string_view StateWord(ImageFileState state) {
  switch (state) {
    case ImageFileState::Deleted:
      return "deleted";
    case ImageFileState::Memory:
      return "memory";
    case ImageFileState::File:
      break;
  }
  return "file";
}

}  // namespace

std::optional<ImageHashRequest> ParseImageHashRequest(std::string_view pid, std::string_view volume,
                                                      std::string_view index) {
  ImageHashRequest request;
  if (!ReadNumber(pid, &request.pid) || !ReadNumber(volume, &request.file.volume) ||
      !ReadNumber(index, &request.file.index)) {
    return std::nullopt;
  }
  return request;
}

std::string FormatImageHashAnswer(const ImageDigest& digest) {
  // Appended field by field: mingw's overlap check misreads a chain of
  // temporaries with a conditional part.
  std::string answer(kHeading);
  for (const std::string& field :
       {std::to_string(digest.key.file.volume), std::to_string(digest.key.file.index),
        std::to_string(digest.key.size), std::to_string(digest.key.changeTime), digest.sha256}) {
    answer.append(field).append(1, ' ');
  }
  answer.append(StateWord(digest.state));
  if (!digest.loadedProgram.empty())
    answer.append(1, ' ').append(EscapeField(digest.loadedProgram));
  answer.append(1, '\n');
  return answer;
}

std::optional<ImageDigest> ParseImageHashAnswer(std::string_view output, std::string* error) {
  const auto fail = [error](std::string why) -> std::optional<ImageDigest> {
    if (error != nullptr) *error = std::move(why);
    return std::nullopt;
  };
  if (output.substr(0, kHeading.size()) != kHeading) return fail("not an image digest answer");
  output.remove_prefix(kHeading.size());
  if (output.empty() || output.back() != '\n') return fail("the answer does not end its line");
  output.remove_suffix(1);
  std::vector<std::string_view> fields;
  while (true) {
    const size_t space = output.find(' ');
    fields.push_back(output.substr(0, space));
    if (space == std::string_view::npos) break;
    output.remove_prefix(space + 1);
  }
  if (fields.size() != 6 && fields.size() != 7) {
    return fail("the answer has " + std::to_string(fields.size()) +
                " fields after its heading, not 6 or 7");
  }
  ImageDigest digest;
  if (fields.size() == 7 &&
      (!UnescapeField(fields[6], &digest.loadedProgram) || digest.loadedProgram.empty())) {
    return fail("the program run through the loader is out of form");
  }
  const bool numbers = ReadNumber(fields[0], &digest.key.file.volume) &&
                       ReadNumber(fields[1], &digest.key.file.index) &&
                       ReadNumber(fields[2], &digest.key.size) &&
                       ReadNumber(fields[3], &digest.key.changeTime);
  if (!numbers) return fail("a number of the answer is out of form");
  if (fields[4].size() != 64 || !IsLowerHex(fields[4])) {
    return fail("the digest is not 64 lower-case hexadecimal digits");
  }
  digest.sha256 = std::string(fields[4]);
  for (const ImageFileState state :
       {ImageFileState::File, ImageFileState::Deleted, ImageFileState::Memory}) {
    if (fields[5] == StateWord(state)) {
      digest.state = state;
      return digest;
    }
  }
  return fail("the image's state is neither file, deleted nor memory");
}

}  // namespace kv::core
