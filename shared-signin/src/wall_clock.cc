/*
 * Converts system-clock time points to whole milliseconds, with times before the epoch set to 0
 * ahead of the truncating cast.
 */
#include "shared-signin/src/wall_clock.h"

namespace orvel::signin {

std::int64_t ms_since_epoch(std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::int64_t now_ms() { return ms_since_epoch(std::chrono::system_clock::now()); }

}  // namespace orvel::signin
