/*
 * Checks a label byte by byte against explicit ASCII ranges, so the locale plays no part and
 * non-ASCII bytes fail.
 */
#include "framework/window/window_label.h"

namespace orvel::framework {

bool is_valid_window_label(std::string_view label) {
  if (label.empty()) return false;
  for (char c : label) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

}  // namespace orvel::framework
