// The framework's page-side API (`__SHELL__`), embedded at build time from framework/gtk/page_api.js.
#pragma once

#include <string_view>

namespace orvel::framework {
extern const std::string_view kPageApiScript;
}
