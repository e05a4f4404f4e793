// Quoting of native values for the page script: the text of a JavaScript string literal that
// evaluates to the given value. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvel::shell {

// A double quote, each character of `value`, then a double quote. Within, a double quote and a
// backslash get a backslash before them; tab, carriage return, line feed and NUL are written "\t",
// "\r", "\n" and "\0". Characters with the Unicode property Grapheme_Extend, and those of the
// general categories Cc, Cf, Cs, Co, Cn, Zl, Zp and Zs other than the ASCII space, are written
// "\u{hex}" (lower-case hex, no leading zeros). Everything else is copied as UTF-8.
//
// Two departures from that rule keep the literal sound: a NUL that a decimal digit follows is
// written "\u{0}", because "\0" before a digit is a legacy octal escape (another character in
// sloppy code, a syntax error in strict code); and bytes that are not well-formed UTF-8 are written
// as U+FFFD, one for each maximal ill-formed subsequence as a browser's decoder counts them, so the
// literal is always valid UTF-8.
std::string quote_text(std::string_view value);

}  // namespace orvel::shell
