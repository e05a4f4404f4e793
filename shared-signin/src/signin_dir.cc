#include "shared-signin/src/signin_dir.h"

#include <cstdio>
#include <cstdlib>

#include "base/utf8.h"

namespace orvel::signin {
namespace {

// The value of a variable that is set and not empty.
const char* non_empty_env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] != '\0' ? value : nullptr;
}

}  // namespace

std::uint32_t home_hash(std::string_view home) {
  // FNV-1a in 64 bits cut to the low 32 gives the same result as running it in 32 bits with the
  // low halves of the 64-bit offset basis and prime.
  std::uint32_t h = 0x84222325u;
  for (char c : home) {
    h = (h ^ static_cast<unsigned char>(c)) * 0x1B3u;
  }
  return h;
}

std::string signin_dir_name(std::string_view home) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(home_hash(home)));
  return std::string("orvel-signin-") + digits;
}

std::filesystem::path signin_dir() {
  if (const char* explicit_dir = non_empty_env("ORVEL_SIGNIN_DIR")) {
    return std::filesystem::path(explicit_dir);
  }
  std::filesystem::path base;
  if (const char* runtime = non_empty_env("XDG_RUNTIME_DIR")) {
    base = runtime;
  } else if (const char* tmp = std::getenv("TMPDIR")) {
    base = tmp;
  } else {
    base = "/tmp";
  }
  const char* home = std::getenv("HOME");
  std::string_view home_text = home != nullptr ? std::string_view(home) : std::string_view();
  if (!utf8::is_valid(home_text)) home_text = {};
  // An empty base gives the bare name, relative to the working directory.
  return base.empty() ? std::filesystem::path(signin_dir_name(home_text))
                      : base / signin_dir_name(home_text);
}

}  // namespace orvel::signin
