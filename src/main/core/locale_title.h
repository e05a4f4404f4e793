// The two readings of the user's language: the main window's title and the panel's boot language.
// Both read the environment at every call and cache nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace orvel::shell {

inline constexpr char kEnglishTitle[] = "Vantrel";
inline constexpr char kPersianTitle[] = "ونترل";

// Gives a variable's value when it is present and valid UTF-8; nothing otherwise.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// "Vantrel", or "ونترل" when the UI language is Persian. LANGUAGE is consulted only outside the
// C/POSIX locale, and only its first non-empty piece.
std::string localized_app_title(const EnvLookup& env = process_env);

// The two-byte language hint for the panel (for example "fa"), or "" when LC_ALL, LC_MESSAGES and
// LANG give none. LANGUAGE plays no part.
std::string boot_language(const EnvLookup& env = process_env);

}  // namespace orvel::shell
