// The shell's own page commands: the one list of their names. The permission catalogue gives each
// an allow- and a deny- permission, the access list grants every allow- permission, and the
// dispatcher (src/main/dispatcher.cc) has exactly one row for each dispatched command, which it
// checks against this list when it is compiled. A new command is a line here and a row there.
#pragma once

#include <string_view>

namespace orvel::config {

struct AppCommand {
  std::string_view name;
  // False for the three yolu_ commands: they are granted, but the dispatcher has no row for them,
  // so a call is answered as a command that is not found.
  bool dispatched;
};

// In byte order.
inline constexpr AppCommand kAppCommands[] = {
    {"orvel_app_ready", true},
    {"orvel_gate_open", true},
    {"orvel_gate_show", true},
    {"orvel_open_app_window", true},
    {"orvel_open_window", true},
    {"orvel_signin_forget", true},
    {"orvel_signin_forget_here", true},
    {"orvel_signin_mint", true},
    {"orvel_signin_share", true},
    {"orvel_signin_state", true},
    {"orvel_update_begin", true},
    {"orvel_update_chunk", true},
    {"orvel_update_install", true},
    {"orvel_window_ctl", true},
    {"tts_available", true},
    {"tts_speak", true},
    {"tts_stop", true},
    {"yolu_devtools", false},
    {"yolu_private_window", false},
    {"yolu_set_options", false},
};

}  // namespace orvel::config
