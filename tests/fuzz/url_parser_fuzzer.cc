// Parses arbitrary bytes as an address, alone and against a fixed base, and checks that every
// serialisation parses back to the same URL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "framework/url/url.h"

namespace {

void check_round_trip(const orvel::url::Url& url) {
  std::optional<orvel::url::Url> again = orvel::url::Url::parse(url.href());
  if (!again || again->href() != url.href()) std::abort();
  (void)url.origin();
  (void)url.host();
  (void)url.port_number();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  static const std::optional<orvel::url::Url> base =
      orvel::url::Url::parse("https://app.orvel.test/app/analytics?standalone=1#top");
  if (auto url = orvel::url::Url::parse(input)) check_round_trip(*url);
  if (auto url = orvel::url::Url::parse(input, &*base)) check_round_trip(*url);
  (void)orvel::url::domain_to_ascii(input);
  return 0;
}
