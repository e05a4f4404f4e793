// Parses arbitrary marker file contents. Besides crashes and sanitizer findings, it checks that a
// parsed value written back reads the same, and that the next marker never falls below it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared-signin/src/signout_marker_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvel::signin;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::int64_t value = parse_signed_out_at(text);
  if (parse_signed_out_at(format_signed_out_at(value)) != value) std::abort();
  const std::int64_t now = size >= 8 ? parse_signed_out_at(text.substr(0, 8)) : 0;
  const std::int64_t next = next_signed_out_at(now, value);
  if (next < value || next < now) std::abort();
  if (next == value && value != INT64_MAX) std::abort();
  return 0;
}
