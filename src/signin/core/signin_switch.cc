/*
 * Reads the environment switch for shared sign-in and writes the log lines, keeping no state
 * between calls.
 */
#include "src/signin/core/signin_switch.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/utf8.h"

namespace orvel::shell {

bool switch_value_enables(std::optional<std::string_view> value) {
  if (!value || !utf8::is_valid(*value)) return true;
  // Trimming comes first, so " 0 " also switches sign-in off, while "0 0" leaves it on.
  return utf8::trim_white_space(*value) != "0";
}

bool shared_signin_enabled() {
  const char* value = std::getenv("ORVEL_SHARED_SIGNIN");
  return switch_value_enables(value != nullptr ? std::optional<std::string_view>(value)
                                               : std::nullopt);
}

void signin_log(std::string_view message) {
  std::string line = "[orvel-signin] ";
  line.append(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace orvel::shell
