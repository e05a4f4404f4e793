// The sign-out marker file "signed-out-at" in the sign-in directory: the time of the latest
// sign-out everywhere. Running apps compare it with the value they last saw and sign themselves
// out when it has grown.
#pragma once

#include <cstdint>
#include <filesystem>

namespace orvel::signin {

inline constexpr char kSignoutMarkerFile[] = "signed-out-at";

// The marker value of `dir`; a missing, unreadable or malformed file reads as 0. Takes no lock
// and never fails. Safe on any thread.
std::int64_t read_signed_out_at(const std::filesystem::path& dir);

// Creates `dir` if needed and rewrites the marker in place with next_signed_out_at of the clock
// and the current value. Failures are ignored: a marker that cannot be written leaves running
// apps untold but fails nothing else. Call it only while holding the device lock, so that two
// sign-outs never interleave their read and write.
void raise_signout_marker(const std::filesystem::path& dir);

}  // namespace orvel::signin
