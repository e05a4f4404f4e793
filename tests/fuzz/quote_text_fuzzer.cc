// Quotes arbitrary bytes and reads the result back by the rules of a JavaScript string literal in
// strict code: it must be one double-quoted literal, valid UTF-8, with no raw line break and no
// octal escape, and it must evaluate to the input as a browser decodes it (ill-formed UTF-8 read
// as U+FFFD).
#include <unicode/ustring.h>
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "src/main/core/quote_text.h"

namespace {

[[noreturn]] void fail() { std::abort(); }

void append_code_point(std::u16string& out, UChar32 c) {
  if (c < 0 || c > 0x10FFFF) fail();
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
  }
}

int hex_value(std::uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The string value of a double-quoted literal, by the grammar's rules for strict code.
std::u16string evaluate_literal(std::string_view literal) {
  const auto* s = reinterpret_cast<const std::uint8_t*>(literal.data());
  const auto n = static_cast<std::int64_t>(literal.size());
  if (n < 2 || s[0] != '"' || s[n - 1] != '"') fail();
  std::u16string value;
  std::int64_t i = 1;
  const std::int64_t end = n - 1;
  while (i < end) {
    UChar32 c;
    U8_NEXT(s, i, end, c);
    if (c < 0) fail();  // the script text must be well-formed UTF-8
    if (c == '"' || c == '\n' || c == '\r') fail();
    if (c != '\\') {
      append_code_point(value, c);
      continue;
    }
    if (i >= end) fail();
    const std::uint8_t e = s[i++];
    switch (e) {
      case '\'':
      case '"':
      case '\\':
        value.push_back(e);
        break;
      case 'b':
        value.push_back(u'\b');
        break;
      case 'f':
        value.push_back(u'\f');
        break;
      case 'n':
        value.push_back(u'\n');
        break;
      case 'r':
        value.push_back(u'\r');
        break;
      case 't':
        value.push_back(u'\t');
        break;
      case 'v':
        value.push_back(u'\v');
        break;
      case '0':
        if (i < end && s[i] >= '0' && s[i] <= '9') fail();  // an octal escape
        value.push_back(u'\0');
        break;
      case 'x': {
        if (end - i < 2 || hex_value(s[i]) < 0 || hex_value(s[i + 1]) < 0) fail();
        value.push_back(static_cast<char16_t>(hex_value(s[i]) * 16 + hex_value(s[i + 1])));
        i += 2;
        break;
      }
      case 'u': {
        if (i < end && s[i] == '{') {
          ++i;
          std::int64_t code = 0;
          int digits = 0;
          while (i < end && s[i] != '}') {
            if (hex_value(s[i]) < 0) fail();
            code = code * 16 + hex_value(s[i++]);
            if (code > 0x10FFFF) fail();
            ++digits;
          }
          if (digits == 0 || i >= end) fail();
          ++i;
          append_code_point(value, static_cast<UChar32>(code));
        } else {
          if (end - i < 4) fail();
          int code = 0;
          for (int k = 0; k < 4; ++k) {
            if (hex_value(s[i + k]) < 0) fail();
            code = code * 16 + hex_value(s[i + k]);
          }
          i += 4;
          value.push_back(static_cast<char16_t>(code));
        }
        break;
      }
      default:
        // Other digits are octal or not allowed; a line break here would be a continuation. The
        // quoting never writes either.
        if ((e >= '1' && e <= '9') || e == '\n' || e == '\r') fail();
        // A backslash before any other character stands for that character.
        --i;
        UChar32 other;
        U8_NEXT(s, i, end, other);
        if (other < 0 || other == 0x2028 || other == 0x2029) fail();
        append_code_point(value, other);
    }
  }
  return value;
}

// The input as a browser's UTF-8 decoder reads it.
std::u16string decode_input(std::string_view input) {
  std::u16string out(input.size() + 1, u'\0');
  int32_t length = 0;
  int32_t substitutions = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                       &length, input.data(), static_cast<int32_t>(input.size()), 0xFFFD,
                       &substitutions, &status);
  if (U_FAILURE(status)) fail();
  out.resize(static_cast<std::size_t>(length));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (evaluate_literal(orvel::shell::quote_text(input)) != decode_input(input)) fail();
  return 0;
}
