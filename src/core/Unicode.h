#pragma once
// What the text rules need to know of Unicode: how one character is read
// from UTF-8, and which characters are invisible.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kv::core {

// Length of the well-formed UTF-8 sequence at the start of text, and its code
// point; 0 when the first byte does not start one (overlong forms, surrogates
// and values past U+10FFFF are not UTF-8).
size_t DecodeUtf8(std::string_view text, uint32_t* codePoint);

// Characters that draw nothing of their own, or only change how their
// neighbours are drawn: every format character (general category Cf: the
// soft hyphen, zero-width spaces and joiners, bidirectional marks, overrides
// and isolates, the byte order mark, tags ...) and the other code points a
// font leaves invisible (variation selectors, fillers). Inside a name they
// make it read as another.
bool IsFormatCharacter(uint32_t codePoint);

}  // namespace kv::core
