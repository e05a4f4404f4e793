// UTF-8 decoding, validation and trimming of Unicode white space: the few text rules that the
// framework, the sign-in library and the shell share. Pure; any thread.
#pragma once

#include <cstddef>
#include <string_view>

namespace orvel::utf8 {

// A decoded character and the number of bytes it took; `length` is 0 when the bytes at the
// position are not well-formed UTF-8 (overlong forms, surrogates and values past U+10FFFF are not).
struct CodePoint {
  char32_t value;
  std::size_t length;
};

// Decodes the character that starts at `pos`, which must lie inside `text`.
CodePoint decode(std::string_view text, std::size_t pos);

// True when the whole of `text` is well-formed UTF-8.
bool is_valid(std::string_view text);

// True for the code points with the Unicode White_Space property.
bool is_white_space(char32_t c);

// `text` without White_Space characters at both ends. Bytes that are not valid UTF-8 are never
// taken for white space, so trimming stops at them.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvel::utf8
