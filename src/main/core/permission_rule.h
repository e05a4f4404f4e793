// The main window's permission rule, apart from WebKit: geolocation and user-media requests are
// granted to pages of the panel's own host; everything else is denied.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvel::shell {

enum class PermissionKind { Geolocation, UserMedia, Other };

// `page_address` is the view's current main-frame address (none when it has none);
// `permission_host` is the host of the start address (none when it had none).
bool permission_granted(const std::optional<std::string>& page_address,
                        const std::optional<std::string>& permission_host, PermissionKind kind);

// The host of `address` parsed as an absolute URL, as the parser gives it; none when it does not
// parse or has no host.
std::optional<std::string> host_of(std::string_view address);

}  // namespace orvel::shell
