/*
 * Turns what is asked of a window, such as an operation, a size, a label or an address, into
 * checked values, without touching a window itself. Missing sizes, labels and titles get defaults,
 * while an unknown operation gives nothing and an unacceptable address gives one of the caller's
 * own refusal texts.
 */
#include "src/main/core/window_rules.h"

#include <algorithm>
#include <array>
#include <utility>

#include "framework/url/url.h"
#include "src/main/core/start_url.h"

namespace orvel::shell {
namespace {

// The fallback passes through the same bounds as a given value; a given 0 is raised to `low`, not
// treated as missing.
double clamp_side(std::optional<double> given, double fallback, double low, double high) {
  // The lower bound first, then the upper one: std::clamp would do the same for every finite
  // value, and JSON carries no infinities or NaN.
  return std::min(high, std::max(low, given.value_or(fallback)));
}

bool keeps_label_char(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

std::optional<WindowOp> parse_window_op(std::string_view op) {
  static constexpr std::array<std::pair<std::string_view, WindowOp>, 7> kOps{{
      {"size", WindowOp::Size},
      {"front", WindowOp::Front},
      {"close", WindowOp::Close},
      {"maximize", WindowOp::Maximize},
      {"fullscreen", WindowOp::Fullscreen},
      {"framed", WindowOp::Framed},
      {"frameless", WindowOp::Frameless},
  }};
  // The match is exact and case counts: "Close" gives nothing.
  for (const auto& [name, value] : kOps) {
    if (name == op) return value;
  }
  return std::nullopt;
}

WindowSize window_ctl_size(std::optional<double> width, std::optional<double> height) {
  return {clamp_side(width, DEFAULT_WINDOW_WIDTH, CTL_MIN_WIDTH, WINDOW_MAX_WIDTH),
          clamp_side(height, DEFAULT_WINDOW_HEIGHT, CTL_MIN_HEIGHT, WINDOW_MAX_HEIGHT)};
}

// Differs from window_ctl_size only in its lower bounds, which are those of the main window.
WindowSize further_window_size(std::optional<double> width, std::optional<double> height) {
  return {clamp_side(width, DEFAULT_WINDOW_WIDTH, MAIN_WINDOW_MIN_WIDTH, WINDOW_MAX_WIDTH),
          clamp_side(height, DEFAULT_WINDOW_HEIGHT, MAIN_WINDOW_MIN_HEIGHT, WINDOW_MAX_HEIGHT)};
}

std::string sanitize_window_label(std::string_view label) {
  // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so looking at bytes drops each
  // non-ASCII character whole, as looking at characters would.
  std::string kept;
  for (char c : label) {
    // The limit counts kept characters, not those read, so dropped ones use up no room: "My App!"
    // gives "MyApp".
    if (kept.size() == WINDOW_LABEL_MAX_CHARS) break;
    if (keeps_label_char(c)) kept.push_back(c);
  }
  return kept.empty() ? std::string(DEFAULT_APP_WINDOW_LABEL) : kept;
}

std::string default_window_title(const std::optional<std::string>& title) {
  // Only an absent title is replaced; an empty one stays empty.
  return title ? *title : std::string("\u0627\u0648\u0631\u0648\u0644");
}

// The order of the tests decides the refusal: first an unusable panel address, then text that does
// not parse, then a wrong scheme or host.
Result<std::string> accept_platform_address(std::string_view address,
                                            const AddressRefusals& refusals) {
  static const std::optional<url::Url> panel = url::Url::parse(DEFAULT_START_URL);
  if (!panel) return make_error(std::string(refusals.no_panel_address));
  std::optional<url::Url> parsed = url::Url::parse(address);
  if (!parsed) return make_error(std::string(refusals.bad_address));
  // The port is not compared, so another port on the panel's host is accepted.
  if (parsed->scheme() != "https" || !parsed->has_host() || !panel->has_host() ||
      parsed->hostname() != panel->hostname()) {
    return make_error(std::string(refusals.foreign_host));
  }
  // Gives the parser's form of the address, which may differ from the text passed in.
  return parsed->href();
}

}  // namespace orvel::shell
