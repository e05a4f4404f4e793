/*
 * Tests the commands that open windows, first by direct calls and then through the dispatcher.
 * FakeApp records each builder it is given and hands out windows that log their operations, so a
 * test can tell a refused address, a new window and a reused one apart. The dispatcher tests
 * cannot count on a reply being there when dispatch_command returns, so a Waiter blocks until it
 * arrives. They check that an argument error leaves both window and application untouched.
 */
#include "src/main/open_window.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/ipc/answer_sink.h"
#include "src/main/core/start_url.h"
#include "src/main/dispatcher.h"
#include "src/main/panel_script.h"
#include "tests/unit/shell/op_log_window.h"

namespace orvel::shell {
namespace {

using framework::Reply;
using framework::WindowBuilder;
using nlohmann::json;
using testing::OpLogWindow;

constexpr std::optional<double> none = std::nullopt;
// One row below spells the host in capitals and expects this origin back, so both have to name the
// same host.
const std::string kPlatform(PLATFORM_ORIGIN);
// The title a window gets when the caller gives none.
const std::string kPersianPlatformWord = "\u0627\u0648\u0631\u0648\u0644";

// An application that keeps its windows in a map and writes down what it was asked to build.
class FakeApp : public framework::App {
 public:
  const framework::AppContext& context() const override { return context_; }

  // Records the builder before it may fail, so `built` holds failed attempts too. The map keeps
  // the same object the caller receives, which is why operations done on the new window can be
  // read through window(label). A label already in the map is replaced without an error.
  Result<framework::WindowHandle> build_window(WindowBuilder builder) override {
    std::lock_guard lock(mutex_);
    built.push_back(builder);
    if (build_error) return Error{*build_error};
    auto window = std::make_shared<OpLogWindow>(builder.label);
    windows_[builder.label] = window;
    return framework::WindowHandle(window);
  }
  // Counts each lookup, whether it finds a window or gives null, so that a count of 0 proves the
  // windows were never consulted.
  framework::WindowHandle get_window(const std::string& label) override {
    std::lock_guard lock(mutex_);
    ++lookups;
    auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }
  std::vector<framework::WindowHandle> windows() override { return {}; }
  Result<void> emit(const std::string&, json) override { return {}; }
  void exit(int) override {}

  // Puts a window in place without passing through build_window, so `built` stays empty. It takes
  // no lock and belongs before the call under test.
  std::shared_ptr<OpLogWindow> add(const std::string& label) {
    auto window = std::make_shared<OpLogWindow>(label);
    windows_[label] = window;
    return window;
  }
  // Throws for a label that was never built or added, which fails the test.
  std::shared_ptr<OpLogWindow> window(const std::string& label) { return windows_.at(label); }

  std::vector<WindowBuilder> built;
  std::optional<std::string> build_error;
  int lookups = 0;

 private:
  framework::AppContext context_;
  // Guards the map and the records while a command runs in a task of its own. The tests read
  // `built` and `lookups` without it, so they do so only after the call or its reply.
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<OpLogWindow>> windows_;
};

// The defaults make a call that gives nothing but an address. The tables fill the fields by
// position, so their order matters.
struct OpenArgs {
  std::string url = kPlatform + "/battle/1";
  std::optional<double> width, height;
  std::optional<std::string> label, title;
};

Result<json> open(FakeApp& app, const OpenArgs& args) {
  return orvel_open_window(app, args.url, args.width, args.height, args.label, args.title);
}

TEST(OpenWindow, RefusedAddressesOpenNothing) {
  // Both commands reach the same verdict, but only orvel_open_window puts its name in front. The
  // platform's host over http is foreign, and so is a host that merely begins with the platform's
  // name. A relative path is a bad address, since there is no base to complete it.
  const struct {
    std::string url;
    const char* window_text;
    const char* instance_text;
  } cases[] = {
      {"http://app.orvel.test/x", "orvel_open_window: foreign host refused",
       "foreign host refused"},
      {"https://other.test/x", "orvel_open_window: foreign host refused", "foreign host refused"},
      {"https://app.orvel.test.other.test/", "orvel_open_window: foreign host refused",
       "foreign host refused"},
      {"/app/analytics", "orvel_open_window: bad address", "bad address"},
      {"no address at all", "orvel_open_window: bad address", "bad address"},
      {"", "orvel_open_window: bad address", "bad address"},
  };
  for (const auto& c : cases) {
    FakeApp app;
    OpenArgs args;
    args.url = c.url;
    Result<json> window = open(app, args);
    ASSERT_FALSE(window.ok()) << c.url;
    EXPECT_EQ(window.error(), c.window_text) << c.url;
    // Neither a lookup nor a build: the address is judged before anything else is done with the
    // windows.
    EXPECT_EQ(app.lookups, 0) << c.url;
    EXPECT_TRUE(app.built.empty()) << c.url;

    Result<json> instance = orvel_open_app_window(c.url);
    ASSERT_FALSE(instance.ok()) << c.url;
    EXPECT_EQ(instance.error(), c.instance_text) << c.url;
  }
}

TEST(OpenWindow, NewWindowGetsTheFurtherWindowAttributes) {
  // Sizes are brought into range: 100 x 100 becomes 480 x 360, and 9000 x 500.5 becomes 7680 x
  // 500.5; absent ones give 1280 x 800. The label "private 1/2" loses its blank and slash, and one
  // in Persian letters loses everything and falls back to "orvel-game". An empty title stays
  // empty, as only an absent one is replaced. Scheme and host are lower-cased, but the path
  // "/Battle" keeps its capital.
  const struct {
    OpenArgs args;
    std::string label, url, title;
    double width, height;
  } cases[] = {
      {{}, "orvel-game", kPlatform + "/battle/1", kPersianPlatformWord, 1280, 800},
      {{kPlatform + ":8443/b", 100, 100, "orvel-battle-7", ""},
       "orvel-battle-7",
       kPlatform + ":8443/b",
       "",
       480,
       360},
      {{"HTTPS://APP.ORVEL.TEST/Battle", 9000, 500.5, "private 1/2", "Battle"},
       "private12",
       kPlatform + "/Battle",
       "Battle",
       7680,
       500.5},
      {{kPlatform + "/x", none, none, "\u0628\u0627\u0632\u06cc", std::nullopt},
       "orvel-game",
       kPlatform + "/x",
       kPersianPlatformWord,
       1280,
       800},
  };
  for (const auto& c : cases) {
    FakeApp app;
    Result<json> result = open(app, c.args);
    ASSERT_TRUE(result.ok()) << c.args.url << ": " << result.error();
    EXPECT_EQ(*result, json(nullptr));
    ASSERT_EQ(app.built.size(), 1u) << c.args.url;
    const WindowBuilder& b = app.built[0];
    EXPECT_EQ(b.label, c.label);
    // Null if the builder holds another kind of address, so it is checked before it is read.
    const auto* external = std::get_if<framework::ExternalUrl>(&b.url);
    ASSERT_NE(external, nullptr) << c.args.url;
    EXPECT_EQ(external->url, c.url);
    EXPECT_EQ(b.title, c.title);
    EXPECT_EQ(b.inner_size.width, c.width);
    EXPECT_EQ(b.inner_size.height, c.height);
    EXPECT_FALSE(b.min_inner_size.has_value());
    EXPECT_FALSE(b.maximized);
    EXPECT_TRUE(b.visible);
    EXPECT_TRUE(b.focused);
    ASSERT_EQ(b.init_scripts.size(), 1u);
    EXPECT_EQ(b.init_scripts[0].source, further_window_init_script());
    EXPECT_TRUE(b.init_scripts[0].main_frame_only);
    // No "show" is logged: the window is built visible, so it is only given the focus.
    EXPECT_EQ(app.window(c.label)->calls(), std::vector<std::string>{"focus"}) << c.label;
  }
}

TEST(OpenWindow, AnExistingLabelIsBroughtForwardUnchanged) {
  for (const char* label : {"main", "orvel-game", "orvel-battle-1"}) {
    FakeApp app;
    auto existing = app.add(label);
    existing->errors["show"] = "window is closed";  // ignored, like the focus error
    existing->errors["focus"] = "window is closed";
    // Address, size and title are all given, yet nothing but "show" and "focus" may reach the
    // window. That "focus" is logged at all proves that the failed show did not end the call.
    OpenArgs args{kPlatform + "/elsewhere", 500, 400, std::string(label), "New title"};
    // Leaves the label out, so the default label has to find the existing window as well.
    if (std::string(label) == "orvel-game") args.label = std::nullopt;
    Result<json> result = open(app, args);
    ASSERT_TRUE(result.ok()) << label << ": " << result.error();
    EXPECT_TRUE(app.built.empty()) << label;
    EXPECT_EQ(existing->calls(), (std::vector<std::string>{"show", "focus"})) << label;
  }
}

// The text must come back without the "orvel_open_window: " prefix that refused addresses get.
TEST(OpenWindow, TheFrameworksBuildErrorIsAnsweredUnchanged) {
  FakeApp app;
  app.build_error = "a window with the label \"orvel-game\" already exists";
  Result<json> result = open(app, {});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), *app.build_error);
}

// ------------------------------------------------------------------------------------------------
// Through the dispatcher: the arguments are read in table order before anything happens, inside
// the task for the asynchronous commands.

class Waiter {
 public:
  // The callback holds a pointer to this Waiter, which therefore has to be alive when the reply
  // comes.
  std::function<void(Reply)> sink() {
    return [this](Reply reply) {
      std::lock_guard lock(mutex_);
      reply_ = std::move(reply);
      // Notified with the mutex still held: wait() needs that mutex to return, so the Waiter
      // cannot be destroyed while this call is running.
      cv_.notify_all();
    };
  }
  std::optional<Reply> wait() {
    std::unique_lock lock(mutex_);
    // The predicate covers a reply that came before the wait began. After 10 seconds the result is
    // empty, so a lost answer fails the test instead of hanging it.
    cv_.wait_for(lock, std::chrono::seconds(10), [this] { return reply_.has_value(); });
    return reply_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::optional<Reply> reply_;
};

// Returns once the reply is in, so it serves commands that answer at once and those that answer
// from a task.
std::optional<Reply> dispatch(const std::string& name, framework::Payload payload,
                              const std::shared_ptr<OpLogWindow>& window,
                              const std::shared_ptr<FakeApp>& app) {
  Waiter waiter;
  framework::Answer answer(std::make_shared<framework::Answer::Sink>(name, waiter.sink()));
  framework::PageCommand command{name, std::move(payload), window, app, {}, std::move(answer)};
  EXPECT_TRUE(dispatch_command(command)) << name;
  return waiter.wait();
}

TEST(WindowCommands, ArgumentErrorsAreAnsweredBeforeTheBody) {
  const std::string bytes_reason = "but the IPC call used a bytes payload";
  // The first argument that cannot be read is the one named. With op "size", width 1 passes
  // because an integer reads as f64, and the error names height. Op "close" with a width of "100"
  // is refused too, and the window stays open.
  const struct {
    const char* command;
    framework::Payload payload;
    std::string error;
  } cases[] = {
      {"orvel_window_ctl", json::object(),
       "invalid args `op` for command `orvel_window_ctl`: command orvel_window_ctl missing "
       "required key op"},
      {"orvel_window_ctl", json{{"op", "close"}, {"width", "100"}},
       "invalid args `width` for command `orvel_window_ctl`: invalid type: string \"100\", "
       "expected f64"},
      {"orvel_window_ctl", json{{"op", "size"}, {"width", 1}, {"height", true}},
       "invalid args `height` for command `orvel_window_ctl`: invalid type: boolean `true`, "
       "expected f64"},
      {"orvel_window_ctl", json{{"op", 5}},
       "invalid args `op` for command `orvel_window_ctl`: invalid type: integer `5`, expected a "
       "string"},
      {"orvel_open_window", json{{"url", kPlatform}, {"width", "wide"}},
       "invalid args `width` for command `orvel_open_window`: invalid type: string \"wide\", "
       "expected f64"},
      {"orvel_open_window", json{{"url", kPlatform}, {"label", 7}},
       "invalid args `label` for command `orvel_open_window`: invalid type: integer `7`, "
       "expected a string"},
      {"orvel_open_window", json{{"url", kPlatform}, {"title", json::array()}},
       "invalid args `title` for command `orvel_open_window`: invalid type: sequence, expected a "
       "string"},
      {"orvel_open_window", json{{"url", nullptr}},
       "invalid args `url` for command `orvel_open_window`: invalid type: null, expected a "
       "string"},
      {"orvel_open_app_window", json{{"url", 1}},
       "invalid args `url` for command `orvel_open_app_window`: invalid type: integer `1`, "
       "expected a string"},
      {"orvel_open_app_window", framework::Bytes{1, 2},
       "invalid args `url` for command `orvel_open_app_window`: command orvel_open_app_window "
       "expected a value for key url " +
           bytes_reason},
  };
  for (const auto& c : cases) {
    auto window = std::make_shared<OpLogWindow>("orvel-battle-1");
    auto app = std::make_shared<FakeApp>();
    std::optional<Reply> reply = dispatch(c.command, c.payload, window, app);
    ASSERT_TRUE(reply.has_value()) << c.command;
    EXPECT_FALSE(reply->ok) << c.command;
    EXPECT_EQ(reply->value, json(c.error)) << c.command;
    EXPECT_TRUE(window->calls().empty()) << c.command;
    EXPECT_TRUE(app->built.empty()) << c.command;
  }
}

TEST(WindowCommands, TheBodiesRunWithTheArgumentsRead) {
  auto window = std::make_shared<OpLogWindow>("orvel-battle-1");
  auto app = std::make_shared<FakeApp>();
  // The width of 100 is raised to 320, a null height counts as absent and gives 800, and the
  // unknown key "x" is ignored. Full screen and the maximized state are left before the size is
  // set, and centring comes last, when the size is known.
  std::optional<Reply> sized =
      dispatch("orvel_window_ctl",
               json{{"op", "size"}, {"width", 100}, {"height", nullptr}, {"x", 1}}, window, app);
  ASSERT_TRUE(sized && sized->ok);
  EXPECT_EQ(window->calls(),
            (std::vector<std::string>{"fullscreen off", "unmaximize", "size 320x800", "center"}));

  // The new window is asked of the application, so it shows up in `built` and not in the calling
  // window's log.
  std::optional<Reply> opened =
      dispatch("orvel_open_window", json{{"url", kPlatform + "/b"}, {"label", "orvel-battle-2"}},
               window, app);
  ASSERT_TRUE(opened && opened->ok) << (opened ? opened->value.dump() : "no answer");
  ASSERT_EQ(app->built.size(), 1u);
  EXPECT_EQ(app->built[0].label, "orvel-battle-2");
}

}  // namespace
}  // namespace orvel::shell
