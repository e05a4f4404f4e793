/*
 * Chooses the process's start address, accepting the first argument only if its parsed scheme and
 * host pass the platform test. An accepted argument is returned as typed, not in the parser's
 * form.
 */
#include "src/main/core/start_url.h"

#include <optional>

#include "framework/url/url.h"

namespace orvel::shell {

bool same_platform_host(std::string_view address) {
  std::optional<url::Url> parsed = url::Url::parse(address);
  static const std::optional<url::Url> start = url::Url::parse(DEFAULT_START_URL);
  if (!parsed || !start) return false;
  return parsed->scheme() == "https" && parsed->has_host() && start->has_host() &&
         parsed->hostname() == start->hostname();
}

std::string resolve_start_url(const std::vector<std::string>& args) {
  if (args.size() >= 2 && same_platform_host(args[1])) return args[1];
  return DEFAULT_START_URL;
}

}  // namespace orvel::shell
