// The Persian-language test behind the window title. The shell asks it; nothing in the sign-in
// library itself depends on it.
#pragma once

#include <string_view>

namespace orvel::signin {

// True when the language part of a locale or language text is one of "fa", "fas", "per", "pes",
// "prs". The text is trimmed of Unicode white space, cut before the first "-", ".", "@" or "_",
// and only the ASCII letters are lower-cased. Examples: "fa_IR.UTF-8", "FA-ir", " Prs_AF" give
// true; "fil_PH", "", "en" give false.
bool is_persian_locale(std::string_view text);

}  // namespace orvel::signin
