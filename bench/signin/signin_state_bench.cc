// The main thread's wait in orvel_signin_state: the command as the dispatcher runs it (own-page
// test, a new context with its HTTP client, one credential-store read), against an unlocked
// gnome-keyring on a private bus, with and without a stored record. The baseline is a bare D-Bus
// round trip to the same Secret Service (org.freedesktop.DBus.Peer.Ping), measured in the same run.
//
//   run_with_store.sh keyring bench_signin_state_bench
#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "shared-signin/src/record_store.h"
#include "shared-signin/src/signin_dir.h"
#include "src/main/core/start_url.h"
#include "src/signin/signin_commands.h"
#include "tests/unit/shell/fake_window.h"

namespace {

using namespace orvel;

constexpr int kRounds = 7;
constexpr int kIterations = 100;

// The main window on the panel's own page: its address is read directly, as on the main thread.
class OwnPage : public shell::testing::UnusedWindow {
 public:
  OwnPage() : UnusedWindow("main") {}
  Result<std::string> url() override { return shell::DEFAULT_START_URL; }
};

// The median over rounds of the mean time of one call, in microseconds, and the worst call.
struct Figures {
  double median_us;
  double worst_us;
};

Figures measure(const std::function<void()>& once) {
  std::vector<double> rounds;
  double worst = 0;
  for (int round = 0; round < kRounds; ++round) {
    double total = 0;
    for (int i = 0; i < kIterations; ++i) {
      const auto start = std::chrono::steady_clock::now();
      once();
      const std::chrono::duration<double, std::micro> took =
          std::chrono::steady_clock::now() - start;
      total += took.count();
      worst = std::max(worst, took.count());
    }
    rounds.push_back(total / kIterations);
  }
  std::sort(rounds.begin(), rounds.end());
  return {rounds[kRounds / 2], worst};
}

void report(const char* what, Figures cost, Figures baseline) {
  std::printf("%-36s %8.3f ms (worst %7.3f ms)   bare D-Bus ping %6.3f ms   ratio %5.1f\n", what,
              cost.median_us / 1000, cost.worst_us / 1000, baseline.median_us / 1000,
              cost.median_us / baseline.median_us);
}

}  // namespace

int main() {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::fprintf(stderr, "no session bus: %s\n", error->message);
    return 1;
  }
  auto ping = [bus] {
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", "org.freedesktop.DBus.Peer",
        "Ping", nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
    if (reply == nullptr) std::abort();
    g_variant_unref(reply);
  };
  ping();  // activates the Secret Service before anything is timed

  OwnPage window;
  auto state = [&window](bool expected) {
    return [&window, expected] {
      Result<nlohmann::json> answer = shell::orvel_signin_state(window);
      if (!answer || answer.value()["signed_in"] != expected) std::abort();
    };
  };

  signin::SharedSignin context = signin::SharedSignin::create(signin::signin_dir());
  if (!signin::delete_record(context)) return 1;
  state(false)();
  const Figures bare_empty = measure(ping);
  report("orvel_signin_state, no record", measure(state(false)), bare_empty);

  auto record = signin::SharedRecord::create("u-bench", "bench-refresh-token-0001");
  if (!record || !signin::store_record(context, record->to_json())) return 1;
  state(true)();
  const Figures bare_stored = measure(ping);
  report("orvel_signin_state, record stored", measure(state(true)), bare_stored);

  // Of which: the context alone (its HTTP client is built and never used).
  report("  of which the context alone", measure([] {
           signin::SharedSignin unused = signin::SharedSignin::create(signin::signin_dir());
         }),
         bare_stored);

  (void)signin::delete_record(context);
  g_object_unref(bus);
  return 0;
}
