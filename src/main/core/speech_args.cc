/*
 * Turns a rate, a language and a text into the argument list of the speech tool. speak_arguments
 * puts the list together from the rate and language helpers and takes the text as given. Cutting
 * the text and testing it for blankness are separate functions that it does not call.
 */
#include "src/main/core/speech_args.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/utf8.h"

namespace orvel::shell {

std::string speech_rate_arg(float rate) {
  float r = rate;
  if (r < 0.1f) r = 0.1f;
  if (r > 2.0f) r = 2.0f;
  // Each step is stored in a float so that it is rounded to single precision on its own.
  const float difference = r - 1.0f;
  const float d = difference * 100.0f;
  const float rounded = std::round(d);
  std::int32_t value;
  // A NaN rate passes both range tests above, since comparisons with NaN are false, and ends up as
  // 0, like rate 1.0. For 1.5 the steps give 0.5, then 50.
  if (std::isnan(rounded)) {
    value = 0;
  } else if (rounded >= static_cast<float>(std::numeric_limits<std::int32_t>::max())) {
    value = std::numeric_limits<std::int32_t>::max();
  } else if (rounded <= static_cast<float>(std::numeric_limits<std::int32_t>::min())) {
    value = std::numeric_limits<std::int32_t>::min();
  } else {
    value = static_cast<std::int32_t>(rounded);
  }
  if (value < -100) value = -100;
  if (value > 100) value = 100;
  return std::to_string(value);
}

std::string speech_lang_arg(std::string_view lang) {
  return std::string(lang.substr(0, lang.find_first_of("-_")));
}

std::string_view cut_speech_text(std::string_view text) {
  std::size_t pos = 0;
  for (std::size_t chars = 0; chars < MAX_SPEECH_CHARS && pos < text.size(); ++chars) {
    const std::size_t length = utf8::decode(text, pos).length;
    // Steps over at least one byte, so the loop advances even where nothing can be decoded.
    pos += length == 0 ? 1 : length;
  }
  return text.substr(0, pos);
}

bool is_blank_speech_text(std::string_view text) { return utf8::trim_white_space(text).empty(); }

std::vector<std::string> speak_arguments(float rate, const std::optional<std::string>& lang,
                                         std::string_view text) {
  std::vector<std::string> args{"-r", speech_rate_arg(rate)};
  if (lang) {
    args.push_back("-l");
    args.push_back(speech_lang_arg(*lang));
  }
  args.push_back("--");
  // Must stay last, straight after "--".
  args.emplace_back(text);
  return args;
}

}  // namespace orvel::shell
