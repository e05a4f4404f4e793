// The sign-out watch: when another app (or this one, through orvel_signin_forget) signs out
// everywhere, the sign-out marker grows; this app then clears the main window's browsing data and
// sends it to its start address, where the panel shows its sign-in wall. A detached watcher thread
// checks every 1.5 s, and every focus gained by the main window checks once more.
#pragma once

#include <memory>
#include <string>

#include "framework/gtk/window.h"

namespace orvel::shell {

inline constexpr char kSignedOutElsewhere[] =
    "signed out elsewhere: clearing this app's cookies and showing the sign-in wall";

// One check. Acts when the marker is greater than LAST_SIGNOUT_SEEN (load, then exchange: two
// concurrent checks may both act). True while the window still answers: the navigation was
// accepted, or, when nothing was done, the window gave its address. Any thread; off the main
// thread the window's operations wait for the main loop. On the main thread the clear is started
// and the wall loads once it has answered; the answer then only says whether the window answers.
bool recheck_signout(framework::Window& window, const std::string& wall_url);

// The main window's event listener: a gain of focus runs one check (its answer is ignored);
// every other event, losing focus included, is ignored. Main thread.
void on_main_window_event(const std::weak_ptr<framework::Window>& window,
                          const std::string& wall_url, const framework::WindowEvent& event);

// The watcher thread's body: sleep 1.5 s, check, until a check answers false.
void signout_watcher(framework::WindowHandle window, std::string wall_url);

// Registers the focus check on the main window and starts the detached watcher thread, both with
// `wall_url` (the start address, never the hand-off address). Main thread. A thread the system
// refuses ends the process with "failed to spawn thread".
void install_signout_watch(const framework::WindowHandle& main_window, const std::string& wall_url);

}  // namespace orvel::shell
