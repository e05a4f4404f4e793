// The pure rules of window control and further panel windows: operation names, size clamping,
// window labels, titles and the address test. Pure logic; any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace orvel::shell {

// Sizes in logical pixels. The main window and further windows open at the default size and never
// below MAIN_WINDOW_MIN_*; window control may go down to CTL_MIN_*.
inline constexpr double DEFAULT_WINDOW_WIDTH = 1280;
inline constexpr double DEFAULT_WINDOW_HEIGHT = 800;
inline constexpr double MAIN_WINDOW_MIN_WIDTH = 480;
inline constexpr double MAIN_WINDOW_MIN_HEIGHT = 360;
inline constexpr double CTL_MIN_WIDTH = 320;
inline constexpr double CTL_MIN_HEIGHT = 240;
inline constexpr double WINDOW_MAX_WIDTH = 7680;
inline constexpr double WINDOW_MAX_HEIGHT = 4320;

inline constexpr char DEFAULT_APP_WINDOW_LABEL[] = "orvel-game";
inline constexpr std::size_t WINDOW_LABEL_MAX_CHARS = 48;

struct WindowSize {
  double width = 0;
  double height = 0;
};

// The operations of orvel_window_ctl, matched byte for byte (case-sensitive, not trimmed).
enum class WindowOp { Size, Front, Close, Maximize, Fullscreen, Framed, Frameless };
std::optional<WindowOp> parse_window_op(std::string_view op);

// The size that "size" sets: each side defaults (1280 × 800) when not given, then is clamped to
// 320–7680 × 240–4320. Values within the bounds, fractions included, pass unchanged.
WindowSize window_ctl_size(std::optional<double> width, std::optional<double> height);

// The inner size of a new further window: the same defaults, clamped to 480–7680 × 360–4320.
WindowSize further_window_size(std::optional<double> width, std::optional<double> height);

// Keeps the ASCII letters, digits, "_" and "-" of `label` in order, at most 48 of them; when none
// is kept, "orvel-game". Every result passes the framework's rule for labels.
std::string sanitize_window_label(std::string_view label);

// The title of a new further window: the given text unchanged (empty or blank included), else
// "اورول".
std::string default_window_title(const std::optional<std::string>& title);

// The answers of the address test for the two commands that open the platform, which word their
// failures differently.
struct AddressRefusals {
  std::string_view no_panel_address;  // DEFAULT_START_URL does not parse
  std::string_view bad_address;       // the address is no absolute URL
  std::string_view foreign_host;      // not https, or another host than DEFAULT_START_URL's
};

// Parses `address` and accepts it when its scheme is "https" and its host equals the host of
// DEFAULT_START_URL (port, path, query and fragment free). Gives the address as the URL parser
// serialises it (scheme and host lower-cased), or the refusal text of the first check that fails.
Result<std::string> accept_platform_address(std::string_view address,
                                            const AddressRefusals& refusals);

}  // namespace orvel::shell
