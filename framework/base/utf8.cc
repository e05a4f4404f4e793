/*
 * Walks a byte string one code point at a time: validation and trimming share one strict decoder,
 * whose length of zero marks an ill-formed sequence. Validation fails at the first such sequence,
 * while trimming treats it as something to keep and stops there. Nothing is copied, so a trimmed
 * result is a view into the caller's bytes and lives no longer than they do.
 */
#include "framework/base/utf8.h"

#include <cstdint>

namespace orvel::utf8 {
namespace {

// Decodes one code point at `pos`; gives its length, or 0 for an ill-formed sequence.
std::size_t decode(std::string_view text, std::size_t pos, char32_t& out) {
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
  std::uint8_t lead = byte(pos);
  std::size_t length;
  char32_t min;
  if (lead < 0x80) {
    out = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, min = 0x80, out = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, min = 0x800, out = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, min = 0x10000, out = lead & 0x07;
  } else {
    return 0;
  }
  if (pos + length > text.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    std::uint8_t next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return 0;
    out = (out << 6) | (next & 0x3F);
  }
  // The minimum catches overlong forms: C0 80 fits the two-byte pattern but decodes to 0, below
  // 0x80.
  if (out < min || out > 0x10FFFF || (out >= 0xD800 && out <= 0xDFFF)) return 0;
  return length;
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid(std::string_view text) {
  char32_t c;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t length = decode(text, pos, c);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  char32_t c;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t length = decode(text, start, c);
    if (length == 0 || !is_white_space(c)) break;
    start += length;
  }
  std::size_t end = text.size();
  while (end > start) {
    // Step back to the start of the last code point.
    std::size_t begin = end - 1;
    while (begin > start && (static_cast<std::uint8_t>(text[begin]) & 0xC0) == 0x80) --begin;
    std::size_t length = decode(text, begin, c);
    // The decoded length must cover every byte stepped over. For "A" and a stray 80, the step
    // lands on "A" with length 1 against a span of 2, so trimming stops.
    if (length != end - begin || !is_white_space(c)) break;
    end = begin;
  }
  return text.substr(start, end - start);
}

}  // namespace orvel::utf8
