// Small UTF-8 helpers shared by the pure code: validation and trimming of Unicode white space.
#pragma once

#include <string_view>

namespace orvel::utf8 {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
bool is_valid(std::string_view text);

// `text` without the characters of the Unicode White_Space property at both ends. Expects valid
// UTF-8; invalid bytes are never taken for white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace orvel::utf8
