// The wall clock of shared sign-in: signed 64-bit milliseconds since the UNIX epoch, the unit of
// the record's "updated_at" and of the sign-out marker.
#pragma once

#include <chrono>
#include <cstdint>

namespace orvel::signin {

// The current wall-clock time in milliseconds since the UNIX epoch. Safe on any thread.
std::int64_t now_ms();

// `time` in whole milliseconds since the epoch, the fraction truncated; 0 for a time before the
// epoch. For example 1.9999 s after the epoch gives 1999.
std::int64_t ms_since_epoch(std::chrono::system_clock::time_point time);

}  // namespace orvel::signin
