// The pure rules of the speech commands: how a rate, a language and a text become the arguments of
// the speech tool `spd-say`. Pure; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::shell {

// The most characters (code points) of a text that reach the speech tool.
inline constexpr std::size_t MAX_SPEECH_CHARS = 400;

// The text after "-r": the rate held to 0.1..2.0, then (rate - 1) x 100 rounded half away from
// zero, every step in single precision. Always within -90..100; 1.0 gives "0".
std::string speech_rate_arg(float rate);

// The text after "-l": the part of `lang` before its first "-" or "_" (the whole text when it
// holds neither), untrimmed and in its own case; it may be empty.
std::string speech_lang_arg(std::string_view lang);

// The first MAX_SPEECH_CHARS code points of `text` (the whole text when shorter). A byte that is
// not part of well-formed UTF-8 counts as one character.
std::string_view cut_speech_text(std::string_view text);

// True when `text` holds nothing but Unicode white space.
bool is_blank_speech_text(std::string_view text);

// The speak call's arguments after the program name: "-r" R, then "-l" L when a language was
// given (also when empty), then the end-of-options marker "--" and the text, so that a text that
// begins with "-" is always spoken and never read as an option.
std::vector<std::string> speak_arguments(float rate, const std::optional<std::string>& lang,
                                         std::string_view text);

}  // namespace orvel::shell
