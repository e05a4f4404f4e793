/*
 * Tells whether a window shows a page of the platform, testing the label before parsing the
 * address. The start address is parsed once, at the first call that gets past the label, and kept.
 */
#include "src/main/core/own_page.h"

#include <optional>

#include "framework/url/url.h"
#include "src/main/core/start_url.h"

namespace orvel::shell {

bool is_own_page_address(std::string_view label, std::string_view address) {
  if (label != MAIN_WINDOW_LABEL) return false;
  static const std::optional<url::Url> start = url::Url::parse(DEFAULT_START_URL);
  std::optional<url::Url> page = url::Url::parse(address);
  if (!start || !page || page->scheme() != "https") return false;
  if (!page->has_host() && !start->has_host()) return true;
  return page->has_host() == start->has_host() && page->hostname() == start->hostname();
}

}  // namespace orvel::shell
