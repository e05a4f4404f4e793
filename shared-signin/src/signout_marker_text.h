// The text of the sign-out marker "signed-out-at": one signed 64-bit decimal number of
// milliseconds since the UNIX epoch and a line feed. Pure code, shared by the marker file
// functions and their fuzz target.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvel::signin {

// The marker value of a file's bytes: valid UTF-8, trimmed of Unicode white space, then an
// optional "+" or "-" and one or more ASCII digits in the signed 64-bit range. Anything else
// reads as 0, so does the empty text. Negative values are given as they are.
std::int64_t parse_signed_out_at(std::string_view text);

// The value the next sign-out writes: the larger of `now` and `current` + 1, so the marker only
// grows even when the clock was set back or two sign-outs share a millisecond. At the largest
// value there is no successor: the marker stays there rather than wrap to a smaller one, which
// readers would never notice.
std::int64_t next_signed_out_at(std::int64_t now, std::int64_t current);

// The decimal value and a line feed, as the file holds it.
std::string format_signed_out_at(std::int64_t value);

}  // namespace orvel::signin
