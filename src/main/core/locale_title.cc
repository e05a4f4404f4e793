/*
 * Reads the user's language from environment variables supplied by a lookup function, once for the
 * window title and once for a two-byte hint. Both readers walk the same variables in the same
 * order but stop for different reasons: the title at the first value that is not blank, the hint
 * at the first value that yields two bytes. With LC_ALL=C and LANG=fa_IR the title is therefore
 * English while the hint is "fa".
 */
#include "src/main/core/locale_title.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include <unicode/ustring.h>

#include "base/utf8.h"
#include "shared-signin/src/locale.h"

namespace orvel::shell {
namespace {

constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

// Full Unicode lower-casing (root locale) of UTF-8 text; the text unchanged if ICU refuses it.
std::string unicode_lower(const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  // With no buffer ICU only measures, and reports an overflow as the normal outcome; any other
  // failure, such as ill-formed UTF-8, ends here.
  u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<int32_t>(text.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return text;
  std::u16string wide(static_cast<std::size_t>(length), u'\0');
  // ICU functions do nothing when the status they receive is already a failure, so the overflow
  // left by each measuring call must be cleared.
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), length, nullptr, text.data(), static_cast<int32_t>(text.size()),
                &status);
  if (U_FAILURE(status)) return text;

  status = U_ZERO_ERROR;
  // Lower-casing can lengthen the text, so it is measured again: U+0130 becomes two units, "i" and
  // U+0307.
  int32_t lower_length = u_strToLower(nullptr, 0, wide.data(), length, "", &status);
  std::u16string lower(static_cast<std::size_t>(lower_length), u'\0');
  status = U_ZERO_ERROR;
  u_strToLower(lower.data(), lower_length, wide.data(), length, "", &status);
  if (U_FAILURE(status)) return text;

  status = U_ZERO_ERROR;
  int32_t out_length = 0;
  u_strToUTF8(nullptr, 0, &out_length, lower.data(), lower_length, &status);
  std::string out(static_cast<std::size_t>(out_length), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), out_length, nullptr, lower.data(), lower_length, &status);
  return U_FAILURE(status) ? text : out;
}

}  // namespace

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  // A value that is not UTF-8 counts as absent, so the callers' loops move on to the next
  // variable.
  if (value == nullptr || !utf8::is_valid(value)) return std::nullopt;
  return std::string(value);
}

std::string localized_app_title(const EnvLookup& env) {
  std::optional<std::string> language = env("LANGUAGE");
  std::optional<std::string> locale;
  for (const char* name : kLocaleVariables) {
    std::optional<std::string> value = env(name);
    if (!value) continue;
    std::string_view trimmed = utf8::trim_white_space(*value);
    if (!trimmed.empty()) {
      locale = std::string(trimmed);
      break;
    }
  }
  // Tested before LANGUAGE is used: LANGUAGE=fa with LANG=C.UTF-8 still gives the English title.
  if (!locale || *locale == "C" || *locale == "POSIX" || locale->starts_with("C.")) {
    return kEnglishTitle;
  }

  // The locale stands when LANGUAGE is blank or holds only colons; " :fa:en" gives "fa".
  std::string chosen = *locale;
  if (language) {
    std::string_view rest = utf8::trim_white_space(*language);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view piece = utf8::trim_white_space(rest.substr(0, colon));
      if (!piece.empty()) {
        chosen = std::string(piece);
        break;
      }
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  return signin::is_persian_locale(chosen) ? kPersianTitle : kEnglishTitle;
}

std::string boot_language(const EnvLookup& env) {
  for (const char* name : kLocaleVariables) {
    std::optional<std::string> value = env(name);
    if (!value) continue;
    std::string head = value->substr(0, value->find_first_of("_.-@"));
    std::string lower = unicode_lower(head);
    // The size is in bytes. "fa_IR.UTF-8" gives "fa", while "C", "fil" and an empty value fall
    // through to the next variable.
    if (lower.size() == 2) return lower;
  }
  return "";
}

}  // namespace orvel::shell
