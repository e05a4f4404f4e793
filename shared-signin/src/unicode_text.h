// UTF-8 validation and Unicode white-space trimming for the sign-in library's pure code. The
// library depends on no toolkit, so it carries these few lines itself.
#pragma once

#include <string_view>

namespace orvel::signin {

// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool is_valid_utf8(std::string_view text);

// `text` without the characters of the Unicode White_Space property at both ends. Bytes that do
// not form valid UTF-8 are never taken for white space, so invalid input is trimmed only up to
// its first invalid byte.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvel::signin
