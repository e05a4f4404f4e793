/*
 * Grants a permission request only when the page's parsed host exactly equals the given host. A
 * missing address or host on either side denies, so two absent hosts never count as a match.
 */
#include "src/main/core/permission_rule.h"

#include "framework/url/url.h"

namespace orvel::shell {

std::optional<std::string> host_of(std::string_view address) {
  std::optional<url::Url> parsed = url::Url::parse(address);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  return parsed->hostname();
}

bool permission_granted(const std::optional<std::string>& page_address,
                        const std::optional<std::string>& permission_host, PermissionKind kind) {
  if (kind == PermissionKind::Other || !page_address || !permission_host) return false;
  std::optional<std::string> page_host = host_of(*page_address);
  return page_host && *page_host == *permission_host;
}

}  // namespace orvel::shell
