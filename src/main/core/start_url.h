// The platform addresses that the shell compares against, and the start address of the process.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "orvel/settings.h"

namespace orvel::shell {

// The https origin the panel is served from (a build setting); every sign-in call goes there too.
inline constexpr std::string_view PLATFORM_ORIGIN = settings::kPlatformOrigin;
// The panel's built-in address on the platform origin; "sv" is the panel version (the project
// version, four numbers).
inline const std::string DEFAULT_START_URL =
    std::string(PLATFORM_ORIGIN) + "/app/analytics?standalone=1&sv=" + settings::kPanelVersion;

// True when `address` parses as an absolute URL with the scheme "https" whose host equals the host
// of DEFAULT_START_URL (both as the URL parser gives them). Port, user, path, query and fragment
// are free.
bool same_platform_host(std::string_view address);

// The start address: the first argument after the program name exactly as written, when it passes
// same_platform_host; otherwise DEFAULT_START_URL. Later arguments are never looked at.
std::string resolve_start_url(const std::vector<std::string>& args);

}  // namespace orvel::shell
