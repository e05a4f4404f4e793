/*
 * Builds a JavaScript string literal by walking the UTF-8 input one code point at a time. Each
 * code point is replaced by a short escape, written as a numeric escape, or copied as its original
 * bytes. The two predicates choose between the last two, after the switch has dealt with the
 * characters that have a short form.
 */
#include "src/main/core/quote_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstdio>

namespace orvel::shell {
namespace {

bool is_escaped_category(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:         // Cc
    case U_FORMAT_CHAR:          // Cf
    case U_SURROGATE:            // Cs
    case U_PRIVATE_USE_CHAR:     // Co
    case U_UNASSIGNED:           // Cn
    case U_LINE_SEPARATOR:       // Zl
    case U_PARAGRAPH_SEPARATOR:  // Zp
      return true;
    case U_SPACE_SEPARATOR:  // Zs
      return c != U' ';
    default:
      return false;
  }
}

bool needs_code_point_escape(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_GRAPHEME_EXTEND) ||
         is_escaped_category(c);
}

void append_code_point_escape(std::string& out, char32_t c) {
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
  out.append(buffer, static_cast<std::size_t>(n));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string quote_text(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  out.push_back('"');
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
  const auto length = static_cast<std::int64_t>(value.size());
  std::int64_t pos = 0;
  while (pos < length) {
    const std::int64_t start = pos;
    UChar32 c;
    // Moves `pos` past the code point, or past the ill-formed bytes with a negative `c`, so every
    // turn of the loop advances.
    U8_NEXT(bytes, pos, length, c);
    if (c < 0) {
      // Each maximal ill-formed subsequence becomes one replacement character, as a browser's
      // UTF-8 decoder reads it.
      out.append("\xEF\xBF\xBD");
      continue;
    }
    const std::int64_t next = pos;
    switch (static_cast<char32_t>(c)) {
      case U'"':
        out.append("\\\"");
        break;
      case U'\\':
        out.append("\\\\");
        break;
      case U'\t':
        out.append("\\t");
        break;
      case U'\r':
        out.append("\\r");
        break;
      case U'\n':
        out.append("\\n");
        break;
      case U'\0':
        if (next < length && is_digit(value[static_cast<std::size_t>(next)])) {
          out.append("\\u{0}");
        } else {
          out.append("\\0");
        }
        break;
      default:
        if (needs_code_point_escape(static_cast<char32_t>(c))) {
          append_code_point_escape(out, static_cast<char32_t>(c));
        } else {
          out.append(value.substr(static_cast<std::size_t>(start),
                                  static_cast<std::size_t>(next - start)));
        }
    }
  }
  out.push_back('"');
  return out;
}

}  // namespace orvel::shell
