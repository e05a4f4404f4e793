/*
 * Converts the marker between its file text and a 64-bit number, and picks the number a new
 * sign-out writes. The line feed that formatting adds is trimmed off again when parsing.
 */
#include "shared-signin/src/signout_marker_text.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "base/utf8.h"

namespace orvel::signin {

std::int64_t parse_signed_out_at(std::string_view text) {
  if (!utf8::is_valid(text)) return 0;
  std::string_view number = utf8::trim_white_space(text);
  bool negative = false;
  // from_chars takes a minus but no plus, so the sign comes off here and only a minus is put back:
  // "+5" is parsed as "5".
  if (!number.empty() && (number.front() == '+' || number.front() == '-')) {
    negative = number.front() == '-';
    number.remove_prefix(1);
  }
  if (number.empty() ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return 0;
  }
  // Parse with the sign so that the smallest value, whose magnitude has no positive twin, fits.
  std::string digits;
  digits.reserve(number.size() + 1);
  if (negative) digits += '-';
  digits += number;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number beyond 64 bits ends in a range error and reads as 0, not as the nearest limit.
  if (error != std::errc() || end != digits.data() + digits.size()) return 0;
  return value;
}

std::int64_t next_signed_out_at(std::int64_t now, std::int64_t current) {
  // Tested first because current + 1 would overflow here, which is undefined for signed integers.
  if (current == std::numeric_limits<std::int64_t>::max()) return current;
  return std::max(now, current + 1);
}

std::string format_signed_out_at(std::int64_t value) { return std::to_string(value) + "\n"; }

}  // namespace orvel::signin
