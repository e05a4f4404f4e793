#include "src/signin/signout_watch.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <system_error>
#include <thread>

#include "framework/gtk/main_loop.h"
#include "framework/url/url.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signout_marker.h"
#include "src/signin/core/signin_switch.h"

namespace orvel::shell {
namespace {

constexpr std::chrono::milliseconds kWatchPause{1500};

}  // namespace

bool recheck_signout(framework::Window& window, const std::string& wall_url) {
  const std::int64_t marker = signin::read_signed_out_at(signin::signin_dir());
  if (marker > LAST_SIGNOUT_SEEN.load()) {
    LAST_SIGNOUT_SEEN.exchange(marker);
    signin_log(kSignedOutElsewhere);
    std::optional<url::Url> wall = url::Url::parse(wall_url);
    if (framework::on_main_thread()) {
      // The main thread must not wait for its own loop: the wall loads when the clear has
      // answered (the window object lives until then).
      framework::Window* target = &window;
      std::string address = wall ? wall->href() : std::string();
      window.clear_all_browsing_data([target, address](const Result<void>&) {
        if (!address.empty()) (void)target->navigate(address);
      });
    } else {
      (void)window.clear_all_browsing_data();
      if (wall) return window.navigate(wall->href()).ok();
    }
  }
  return window.url().ok();
}

void on_main_window_event(const std::weak_ptr<framework::Window>& window,
                          const std::string& wall_url, const framework::WindowEvent& event) {
  if (event.kind != framework::WindowEventKind::Focused) return;
  if (framework::WindowHandle alive = window.lock()) (void)recheck_signout(*alive, wall_url);
}

void signout_watcher(framework::WindowHandle window, std::string wall_url) {
  do {
    std::this_thread::sleep_for(kWatchPause);
  } while (recheck_signout(*window, wall_url));
}

void install_signout_watch(const framework::WindowHandle& main_window,
                           const std::string& wall_url) {
  // The listener lives in the window's own list, so it holds the window weakly: a strong handle
  // there would keep the window object alive through itself.
  std::weak_ptr<framework::Window> weak = main_window;
  (void)main_window->on_window_event([weak, wall_url](const framework::WindowEvent& event) {
    on_main_window_event(weak, wall_url, event);
  });
  try {
    std::thread(signout_watcher, main_window, wall_url).detach();
  } catch (const std::system_error&) {
    std::fprintf(stderr, "failed to spawn thread\n");
    std::abort();
  }
}

}  // namespace orvel::shell
