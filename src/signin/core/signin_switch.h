// The switch that every part of shared sign-in consults, and the log line form they share.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvel::shell {

// Shared sign-in is off only when ORVEL_SHARED_SIGNIN, trimmed of Unicode white space, is exactly
// "0". Unset or not valid UTF-8 means on, and so do "", "00", "false" and "off". Read afresh at
// every call, never cached. Any thread that does not change the environment meanwhile.
bool shared_signin_enabled();

// The rule above for a value (nullopt: the variable is unset).
bool switch_value_enables(std::optional<std::string_view> value);

// Writes "[orvel-signin] " + message + newline to standard error in one write, so that lines of
// concurrent jobs never interleave. Messages are fixed texts and outcome words: no token, ticket
// or store message ever goes into one.
void signin_log(std::string_view message);

// The sign-out marker value (milliseconds since the epoch) that this process has already acted on
// or accepted. Written by the sign-in start, by orvel_signin_forget_here after its own sign-out
// and by the sign-out watch for each newer marker; only the watch reads it. Every write is an
// exchange whose previous value is dropped.
inline std::atomic<std::int64_t> LAST_SIGNOUT_SEEN{0};

}  // namespace orvel::shell
