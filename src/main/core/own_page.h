// The own-page test: the main window showing a page of the platform host over https.
#pragma once

#include <string_view>

namespace orvel::shell {

inline constexpr char MAIN_WINDOW_LABEL[] = "main";

// True when `label` is exactly "main" and `address` parses as an absolute URL with the scheme
// "https" on the host of DEFAULT_START_URL (port, path, query and fragment are free).
bool is_own_page_address(std::string_view label, std::string_view address);

}  // namespace orvel::shell
