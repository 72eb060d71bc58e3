#pragma once
// Text values in the line protocols of the helpers (the capture report, the
// kernel events): one field with no space or control byte in it, whatever
// bytes the value holds. Bytes up to the space, DEL and "%" are written as
// "%XX" (upper-case hex); a missing value is "-", a value that is "-" itself
// "%2D", and an empty one "%".

#include <optional>
#include <string>
#include <string_view>

namespace kv::core {

inline constexpr std::string_view kMissingField = "-";

// The field of a present value.
std::string EscapeField(std::string_view value);

// The inverse of EscapeField; false for any field EscapeField cannot have
// written ("-" included: that is no present value).
bool UnescapeField(std::string_view field, std::string* value);

// "-" for a missing value, else EscapeField.
std::string OptionalTextField(const std::optional<std::string>& value);

// The inverse of OptionalTextField; false for a field it cannot have written.
bool ParseOptionalTextField(std::string_view field, std::optional<std::string>* value);

}  // namespace kv::core
