/*
 * Reduces a locale text to its lower-cased language part and compares that as a whole with a fixed
 * code list.
 */
#include "shared-signin/src/locale.h"

#include <array>
#include <string>

#include "base/utf8.h"

namespace orvel::signin {

bool is_persian_locale(std::string_view text) {
  std::string_view trimmed = utf8::trim_white_space(text);
  if (trimmed.empty()) return false;
  // Without a separator, find_first_of gives npos and substr keeps everything; "_IR" leaves an
  // empty part, which matches no code.
  trimmed = trimmed.substr(0, trimmed.find_first_of("-.@_"));
  std::string language(trimmed);
  for (char& c : language) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  static constexpr std::array<std::string_view, 5> kPersianCodes = {"fa", "fas", "per", "pes",
                                                                    "prs"};
  for (std::string_view code : kPersianCodes) {
    if (language == code) return true;
  }
  return false;
}

}  // namespace orvel::signin
