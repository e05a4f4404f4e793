/*
 * Keeps the sign-out time in a small file that is read whole and rewritten in place. Raising the
 * marker goes through the reader first, so that the new number can be chosen from the old one. The
 * text form and the choice of number come from the pure marker-text functions.
 */
#include "shared-signin/src/signout_marker.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "base/scoped_fd.h"
#include "shared-signin/src/signout_marker_text.h"
#include "shared-signin/src/wall_clock.h"

namespace orvel::signin {
std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  const std::filesystem::path path = dir / kSignoutMarkerFile;
  const ScopedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return 0;
  std::string text;
  char buffer[512];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return parse_signed_out_at(text);
}

void raise_signout_marker(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  // The old value has to be read before the open below, whose O_TRUNC empties the file.
  const std::string text =
      format_signed_out_at(next_signed_out_at(now_ms(), read_signed_out_at(dir)));
  const std::filesystem::path path = dir / kSignoutMarkerFile;
  const ScopedFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!fd) return;
  // write may take only part of the text, so each round continues at the first unwritten byte.
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace orvel::signin
