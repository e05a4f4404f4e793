// Text helpers that build the hand-off address into which the main window navigates after a
// successful sign-in start. Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvel::signin {

// Percent-encodes byte by byte: ASCII letters, digits and "-._~" pass, every other byte becomes
// "%" and two upper-case hexadecimal digits (so "é" becomes "%C3%A9").
std::string pct_encode(std::string_view text);

// The path part (path, query and fragment) of an address, for the hand-off to continue to. It
// always begins with one "/" and never with "//"; an address without one gives "/".
// Example: "https://h//x/y?q" gives "/x/y?q".
std::string next_path(std::string_view address);

// The platform's session address for a ticket:
// origin + "/api/sso/session?ticket=" + pct_encode(ticket) + "&next=" + pct_encode(path).
std::string session_url(std::string_view ticket, std::string_view path);

}  // namespace orvel::signin
