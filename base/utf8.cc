/*
 * Walks text one character at a time. Validation and trimming at both ends go through the same
 * decoder, so they agree on what a character is, and its zero length is what ends their loops on
 * malformed bytes. The trimmed result is a view into the caller's bytes, which must outlive it.
 */
#include "base/utf8.h"

namespace orvel::utf8 {

CodePoint decode(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  std::size_t length;
  char32_t value;
  char32_t minimum;
  if (lead < 0x80) {
    return {lead, 1};
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {0, 0};
  }
  // Subtracting cannot wrap while pos lies inside text, and a sequence cut off by the end is
  // refused before its missing bytes are read.
  if (text.size() - pos < length) return {0, 0};
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(pos + i);
    if ((next & 0xC0) != 0x80) return {0, 0};
    value = (value << 6) | (next & 0x3F);
  }
  // The bytes C0 80 decode to 0, below the two-byte minimum of 0x80, so they are refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {0, 0};
  return {value, length};
}

bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = decode(text, pos).length;
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    const CodePoint c = decode(text, begin);
    if (c.length == 0 || !is_white_space(c.value)) break;
    begin += c.length;
  }
  // Walk back to the start of each character: a continuation byte never starts one.
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80 &&
           end - start < 4) {
      --start;
    }
    const CodePoint c = decode(text, start);
    // The character must reach exactly to end. For a space followed by a stray 0x80, the walk back
    // lands on the space, whose length 1 differs from 2, so both bytes stay.
    if (c.length != end - start || !is_white_space(c.value)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace orvel::utf8
