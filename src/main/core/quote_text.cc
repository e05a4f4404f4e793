#include "src/main/core/quote_text.h"

#include <unicode/uchar.h>

#include <cstdio>

#include "base/utf8.h"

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
  std::size_t pos = 0;
  while (pos < value.size()) {
    utf8::CodePoint cp = utf8::decode(value, pos);
    if (cp.length == 0) {
      // One ill-formed byte at a time, each becoming one replacement character.
      out.append("\xEF\xBF\xBD");
      pos += 1;
      continue;
    }
    const std::size_t next = pos + cp.length;
    switch (cp.value) {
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
        if (next < value.size() && is_digit(value[next])) {
          out.append("\\u{0}");
        } else {
          out.append("\\0");
        }
        break;
      default:
        if (needs_code_point_escape(cp.value)) {
          append_code_point_escape(out, cp.value);
        } else {
          out.append(value.substr(pos, cp.length));
        }
    }
    pos = next;
  }
  out.push_back('"');
  return out;
}

}  // namespace orvel::shell
