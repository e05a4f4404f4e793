// UTF-8 decoding for the pattern matchers. Internal to framework/pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/utf8.h"

namespace orvel::pattern::internal {

// A decoded character and the number of bytes it took.
struct CodePoint {
  char32_t value;
  std::size_t length;
};

// A byte that does not start a valid UTF-8 sequence decodes to one character of its own whose
// value lies above the Unicode range, so that it never equals a real code point nor another
// invalid byte.
inline constexpr char32_t kInvalidByteBase = 0x110000;

// Decodes the character at `pos` (which must be inside `text`). Overlong forms, surrogates and
// values above U+10FFFF are invalid.
inline CodePoint decode_utf8(std::string_view text, std::size_t pos) {
  const utf8::CodePoint c = utf8::decode(text, pos);
  if (c.length == 0) return {kInvalidByteBase + static_cast<unsigned char>(text[pos]), 1};
  return {c.value, c.length};
}

}  // namespace orvel::pattern::internal
