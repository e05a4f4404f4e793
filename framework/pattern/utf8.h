// UTF-8 decoding for the pattern matchers. Internal to framework/pattern.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1};
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {kInvalidByteBase + lead, 1};
  }
  if (pos + length > text.size()) return {kInvalidByteBase + lead, 1};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {kInvalidByteBase + lead, 1};
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return {kInvalidByteBase + lead, 1};
  }
  return {value, length};
}

}  // namespace orvel::pattern::internal
