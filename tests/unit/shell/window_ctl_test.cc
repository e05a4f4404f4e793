#include "src/main/window_ctl.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/unit/shell/op_log_window.h"

namespace orvel::shell {
namespace {

using nlohmann::json;
using testing::OpLogWindow;
using Calls = std::vector<std::string>;

constexpr std::optional<double> none = std::nullopt;
const Calls kSizeSteps = {"fullscreen off", "unmaximize", "size 1280x800", "center"};

struct Answer {
  bool ok;
  std::string error;  // empty on success
};

Answer run(OpLogWindow& window, const std::string& op, std::optional<double> width = none,
           std::optional<double> height = none) {
  Result<json> result = orvel_window_ctl(window, op, width, height);
  if (result) {
    EXPECT_EQ(*result, json(nullptr)) << op;
    return {true, ""};
  }
  return {false, result.error()};
}

TEST(WindowCtl, EachOperationAsksTheWindowForItsSteps) {
  const struct {
    const char* op;
    std::optional<double> width, height;
    Calls calls;
  } cases[] = {
      {"size", none, none, kSizeSteps},
      {"size", 100, 100, {"fullscreen off", "unmaximize", "size 320x240", "center"}},
      {"size", 10000, 5000, {"fullscreen off", "unmaximize", "size 7680x4320", "center"}},
      {"size", -50, none, {"fullscreen off", "unmaximize", "size 320x800", "center"}},
      {"size", 1000.5, 700, {"fullscreen off", "unmaximize", "size 1000.5x700", "center"}},
      {"front", none, none, {"show", "focus"}},
      {"close", none, none, {"close"}},
      {"maximize", none, none, {"maximize"}},
      {"fullscreen", none, none, {"fullscreen on"}},
      {"framed", none, none, {"decorations on"}},
      {"frameless", none, none, {"decorations off"}},
      // Sizes given with other operations change nothing.
      {"close", 100, 100, {"close"}},
  };
  for (const auto& c : cases) {
    OpLogWindow window("orvel-battle-1");
    Answer answer = run(window, c.op, c.width, c.height);
    EXPECT_TRUE(answer.ok) << c.op << ": " << answer.error;
    EXPECT_EQ(window.calls(), c.calls) << c.op;
  }
}

TEST(WindowCtl, UnknownOperationsTouchNothing) {
  for (const char* op : {"Size", "SIZE", " size", "size ", "", "minimize", "unfullscreen"}) {
    OpLogWindow window("main");
    Answer answer = run(window, op, 800, 600);
    EXPECT_FALSE(answer.ok) << op;
    EXPECT_EQ(answer.error, "orvel_window_ctl: unknown op") << op;
    EXPECT_TRUE(window.calls().empty()) << op;
  }
}

TEST(WindowCtl, OnlyTheErrorsThatCountAreAnswered) {
  const std::string gone = "window \"orvel-battle-1\" is closed";
  const struct {
    const char* op;
    const char* failing;  // the operation that fails
    std::optional<std::string> answered;
    Calls calls;
  } cases[] = {
      // Setting the size is the only step of "size" whose error counts; then nothing is centred.
      {"size", "size", gone, {"fullscreen off", "unmaximize", "size 1280x800"}},
      {"size", "fullscreen", std::nullopt, kSizeSteps},
      {"size", "unmaximize", std::nullopt, kSizeSteps},
      {"size", "center", std::nullopt, kSizeSteps},
      // "front" asks for the focus even when showing failed, and answers only the focus.
      {"front", "show", std::nullopt, {"show", "focus"}},
      {"front", "focus", gone, {"show", "focus"}},
      {"close", "close", gone, {"close"}},
      {"maximize", "maximize", gone, {"maximize"}},
      {"fullscreen", "fullscreen", gone, {"fullscreen on"}},
      {"framed", "decorations", gone, {"decorations on"}},
      {"frameless", "decorations", gone, {"decorations off"}},
  };
  for (const auto& c : cases) {
    OpLogWindow window("orvel-battle-1");
    window.errors[c.failing] = gone;
    Answer answer = run(window, c.op);
    EXPECT_EQ(answer.ok, !c.answered) << c.op << " with " << c.failing << " failing";
    EXPECT_EQ(answer.error, c.answered.value_or("")) << c.op;
    EXPECT_EQ(window.calls(), c.calls) << c.op << " with " << c.failing << " failing";
  }
}

}  // namespace
}  // namespace orvel::shell
