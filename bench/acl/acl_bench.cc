// Prints the median cost of one access check (and of one routing decision) on the shell's real
// access list, in nanoseconds, and the ratio to parsing the caller's address alone.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "config/access_list.h"
#include "framework/acl/access_check.h"
#include "framework/acl/call_routing.h"
#include "framework/url/url.h"
#include "orvel/settings.h"

namespace {

// Median over rounds of the mean time per call within a round.
double median_ns(const std::function<bool()>& op) {
  constexpr int kRounds = 31;
  constexpr int kCalls = 20000;
  std::vector<double> rounds;
  // Storing each result in a volatile gives every call a visible effect, so the compiler cannot
  // drop the store.
  volatile bool sink = false;
  for (int r = 0; r < kRounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kCalls; ++i) sink = op();
    const auto end = std::chrono::steady_clock::now();
    // Dividing by the call count spreads the two clock reads over the round: 2 ms for 20000 calls
    // gives 100 ns. The cost of calling through std::function stays in every figure, the baseline
    // included.
    rounds.push_back(std::chrono::duration<double, std::nano>(end - start).count() / kCalls);
  }
  (void)sink;
  // Only the middle element has to be in its sorted place. With 31 rounds that is index 15, with
  // 15 rounds on either side, so a few disturbed rounds barely move the result.
  std::nth_element(rounds.begin(), rounds.begin() + kRounds / 2, rounds.end());
  return rounds[kRounds / 2];
}

}  // namespace

int main() {
  auto list = orvel::config::build_access_list(orvel::config::build_permission_manifests());
  if (!list) {
    std::fprintf(stderr, "access list: %s\n", list.error().c_str());
    return 1;
  }
  using orvel::acl::CallerContext;
  using orvel::acl::RemoteCaller;
  const std::string address = std::string(orvel::settings::kPlatformOrigin);
  const CallerContext platform = RemoteCaller{address};

  // Parses the same text that the platform caller carries, so the ratios below compare work on one
  // address.
  const double parse = median_ns([&] { return orvel::url::Url::parse(address).has_value(); });
  // The lambdas hold list and platform by reference; both live until main returns, after the last
  // measurement.
  const struct {
    const char* name;
    std::function<bool()> op;
  } cases[] = {
      {"check, admitted (main, platform origin)",
       [&] {
         return orvel::acl::check_command_access(*list, "orvel_window_ctl", "main", "main",
                                                 platform)
             .has_value();
       }},
      {"check, refused by label (orvel-game)",
       [&] {
         // Same key and caller as the case above with other labels, so the two figures differ by
         // what the labels change.
         return orvel::acl::check_command_access(*list, "orvel_window_ctl", "orvel-game",
                                                 "orvel-game", platform)
             .has_value();
       }},
      {"check, refused unknown key",
       [&] {
         return orvel::acl::check_command_access(*list, "plugin:window|set_size", "main", "main",
                                                 platform)
             .has_value();
       }},
      {"route, admitted framework command",
       [&] {
         return orvel::acl::route_call(*list, "plugin:window|title", "main", "main", platform)
                    .route == orvel::acl::Route::kFrameworkGroup;
       }},
  };
  std::printf("baseline: parse the caller's address   %8.1f ns\n", parse);
  for (const auto& c : cases) {
    const double ns = median_ns(c.op);
    // A case of 500 ns against a parse of 200 ns prints as 2.50x.
    std::printf("%-40s %8.1f ns  (%.2fx the parse)\n", c.name, ns, ns / parse);
  }
  return 0;
}
