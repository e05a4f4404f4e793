// The framework's rule for window labels. Pure logic; any thread.
#pragma once

#include <string_view>

namespace orvel::framework {

// True when `label` is non-empty and made only of ASCII letters, digits and "-", "/", ":", "_".
bool is_valid_window_label(std::string_view label);

}  // namespace orvel::framework
