// The sign-in page commands and the sign-out watch against a recording window and a scripted
// store and platform.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "framework/gtk/main_loop.h"
#include "framework/url/url.h"
#include "src/main/core/start_url.h"
#include "src/signin/core/signin_switch.h"
#include "src/signin/signin_commands.h"
#include "src/signin/signout_watch.h"
#include "tests/unit/shell/signin_fakes.h"

namespace orvel::shell {
namespace {

using namespace orvel::shell::testing;
using nlohmann::json;

class SigninCommandsTest : public ::testing::Test {
 protected:
  // The switch variable and LAST_SIGNOUT_SEEN belong to the whole process. One test sets the
  // switch to "0" and leaves it so, and others leave a marker value behind, so each test has to
  // start by resetting both.
  void SetUp() override {
    unsetenv("ORVEL_SHARED_SIGNIN");
    LAST_SIGNOUT_SEEN.store(0);
  }
  // The scratch directory object only picks the path of the sign-in directory, so it is created
  // here. The temporary stream closes at the end of the statement, which puts the text on disk
  // before the code under test reads it.
  void set_marker(const std::string& text) {
    fs::create_directories(dir.path());
    std::ofstream(dir.path() / "signed-out-at") << text;
  }
  // Navigations are recorded in the parser's serialised form, so expected addresses go through the
  // same parser before they are compared.
  static std::string href(const std::string& address) { return url::Url::parse(address)->href(); }

  ScratchSigninDir dir;
  // Must be declared after dir, whose path it copies during construction.
  FakeSignin fake{dir.path()};
  std::shared_ptr<RecordingWindow> main =
      std::make_shared<RecordingWindow>("main", DEFAULT_START_URL);
};

// Folds both kinds of answer into one string: a success is its JSON text, an error gets a prefix.
// This keeps a successful "false" apart from a rejection.
std::string text_of(const Result<json>& result) {
  return result ? result.value().dump() : "rejected: " + result.error();
}

// Each window breaks one condition of the own-page rule: the label, the host or the scheme. All of
// them must be turned away before any store call, log line or lock.
TEST_F(SigninCommandsTest, OnlyTheOwnPageMayMintShareReadOrForgetHere) {
  RecordingWindow battle("orvel-battle-1", DEFAULT_START_URL);
  RecordingWindow foreign("main", "https://other.test/app/analytics");
  RecordingWindow plain_http("main", "http://app.orvel.test/app/analytics");
  // With a record in place, a state command that skipped the page test would answer signed in
  // instead of being rejected.
  fake.stored = kStoredRecord;
  for (RecordingWindow* window : {&battle, &foreign, &plain_http}) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(text_of(orvel_signin_mint(*window, "tok", fake.calls())), "rejected: no");
    EXPECT_EQ(text_of(orvel_signin_share(*window, "t-1", fake.calls())), "rejected: no");
    EXPECT_EQ(text_of(orvel_signin_state(*window, fake.calls())), "rejected: no");
    EXPECT_EQ(text_of(orvel_signin_forget_here(*window, fake.calls())), "rejected: no");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "nothing logged";
    EXPECT_TRUE(fake.calls_made.empty());
    EXPECT_EQ(window->clears, 0);
    EXPECT_FALSE(fs::exists(dir.path())) << "no lock taken";
  }
  // Forget makes no own-page test: any admitted caller signs the user out everywhere.
  EXPECT_EQ(text_of(orvel_signin_forget(fake.calls())), "true");
}

TEST_F(SigninCommandsTest, AnswersOfTheCommandsWithTheSwitchOn) {
  fake.stored = kStoredRecord;
  EXPECT_EQ(text_of(orvel_signin_state(*main, fake.calls())), R"({"signed_in":true})");
  // A failing store is reported to the page as not signed in, the same answer as for a missing
  // record, and not as a rejection.
  fake.read_fails = true;
  EXPECT_EQ(text_of(orvel_signin_state(*main, fake.calls())), R"({"signed_in":false})");
  fake.read_fails = false;
  fake.stored.reset();
  EXPECT_EQ(text_of(orvel_signin_state(*main, fake.calls())), R"({"signed_in":false})");

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(text_of(orvel_signin_mint(*main, "tok", fake.calls())), "true");
  EXPECT_EQ(text_of(orvel_signin_mint(*main, "  ", fake.calls())), "rejected: bad-token");
  fake.session = NetError::Rejected;
  EXPECT_EQ(text_of(orvel_signin_share(*main, "t-1", fake.calls())), "rejected: refused");
  // A forget that found no record is still a success with the value false; only an error such as
  // Busy becomes a rejection.
  fake.forget = false;
  EXPECT_EQ(text_of(orvel_signin_forget(fake.calls())), "false");
  fake.forget = signin::SigninError::Busy;
  EXPECT_EQ(text_of(orvel_signin_forget(fake.calls())), "rejected: busy");
  (void)::testing::internal::GetCapturedStderr();
}

// With the switch off the commands answer false rather than reject, and neither store nor platform
// is called. Forget-here skips the shared record too but still clears this app's cookies and
// navigates, so the local sign-out keeps working.
TEST_F(SigninCommandsTest, WithTheSwitchOffOnlyForgetHereStillClearsAndGoesHome) {
  setenv("ORVEL_SHARED_SIGNIN", "0", 1);
  fake.stored = kStoredRecord;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(text_of(orvel_signin_mint(*main, "tok", fake.calls())), "false");
  EXPECT_EQ(text_of(orvel_signin_share(*main, "t-1", fake.calls())), "false");
  EXPECT_EQ(text_of(orvel_signin_state(*main, fake.calls())), R"({"signed_in":false})");
  EXPECT_EQ(text_of(orvel_signin_forget(fake.calls())), "false");
  EXPECT_TRUE(fake.calls_made.empty());
  EXPECT_EQ(main->clears, 0);

  EXPECT_EQ(text_of(orvel_signin_forget_here(*main, fake.calls())), "false");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[orvel-signin] forget: this app clears its cookies now\n");
  EXPECT_TRUE(fake.calls_made.empty());
  EXPECT_EQ(main->order, (std::vector<std::string>{"clear", "navigate"}));
  EXPECT_EQ(main->navigations, std::vector<std::string>{href(DEFAULT_START_URL)});
}

TEST_F(SigninCommandsTest, ForgetHereTakesItsOwnMarkerSoTheWatchStaysQuiet) {
  // A start address from the command line: forget-here still goes to the built-in address.
  auto window =
      std::make_shared<RecordingWindow>("main", std::string(PLATFORM_ORIGIN) + "/other/place?x=1");
  // The scripted forget writes no marker, so the test puts one in place beforehand.
  set_marker("500\n");
  fake.stored = kStoredRecord;
  window->clear_fails = true;  // ignored: the navigation follows
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(text_of(orvel_signin_forget_here(*window, fake.calls())), "true");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "[orvel-signin] forget: record removed\n"
            "[orvel-signin] forget: this app clears its cookies now\n");
  // Forget-here has recorded 500 as seen. The check below finds the same 500 on disk, which is not
  // greater, and so does nothing.
  EXPECT_EQ(LAST_SIGNOUT_SEEN.load(), 500);
  EXPECT_EQ(window->navigations, std::vector<std::string>{href(DEFAULT_START_URL)});
  EXPECT_TRUE(recheck_signout(*window, std::string(PLATFORM_ORIGIN) + "/other/place?x=1"));
  // The count includes the failed clear, because the window counts the attempt before it reports
  // the error.
  EXPECT_EQ(window->clears, 1) << "the watch did not act again";
}

TEST_F(SigninCommandsTest, ForgetHereFailureChangesNothingElse) {
  set_marker("500\n");
  fake.forget = signin::SigninError::NoVault;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(text_of(orvel_signin_forget_here(*main, fake.calls())), "rejected: no-vault");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[orvel-signin] forget: no-vault\n");
  // The marker on disk is 500 but counts as unseen after a failed forget, so a later check would
  // still act on it.
  EXPECT_EQ(LAST_SIGNOUT_SEEN.load(), 0);
  EXPECT_TRUE(main->order.empty());
}

// The watch acts only when the number on disk exceeds the one last seen. Here 1000 beats 0 and
// acts; a repeated 1000, then 999, no file, unreadable text and 1 all leave 1000 as the seen
// value; 2000 acts again.
TEST_F(SigninCommandsTest, WatchActsOnceForEachGreaterMarker) {
  const std::string wall = std::string(PLATFORM_ORIGIN) + "/from/the/command/line";
  const std::string log_line = std::string("[orvel-signin] ") + kSignedOutElsewhere + "\n";
  struct Step {
    const char* name;
    std::optional<std::string> marker;  // none: no marker file
    bool acts;
  } steps[] = {
      {"no marker", std::nullopt, false},
      {"newer marker", "1000\n", true},
      {"same marker again", "1000\n", false},
      {"older marker", "999", false},
      {"marker removed", std::nullopt, false},
      {"unreadable marker", "10x0", false},
      {"a half-written marker is smaller", "1", false},
      {"next sign-out", "2000", true},
  };
  int clears = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Removing the file first gives the steps without a marker a truly absent file. A file that
    // does not exist is no error here.
    fs::remove(dir.path() / "signed-out-at");
    if (step.marker) set_marker(*step.marker);
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(recheck_signout(*main, wall));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), step.acts ? log_line : "");
    if (step.acts) ++clears;
    EXPECT_EQ(main->clears, clears);
    EXPECT_EQ(main->navigations.size(), static_cast<std::size_t>(clears));
  }
  EXPECT_EQ(LAST_SIGNOUT_SEEN.load(), 2000);
  EXPECT_EQ(main->navigations.back(), href(wall)) << "the start address, not the built-in one";
  EXPECT_EQ(main->order.front(), "clear") << "cookies go before the wall loads";
}

// The result tells the watcher whether to go on, and only a window that no longer answers ends it.
// A failed clear still navigates, and an unusable wall address skips the navigation but keeps the
// watch alive.
TEST_F(SigninCommandsTest, WatchAnswersWhetherTheWindowStillAnswers) {
  struct Case {
    const char* name;
    bool marker_newer;
    bool gone;
    bool clear_fails;
    std::string wall;
    bool keeps_watching;
    int navigations;
  } cases[] = {
      {"quiet, window there", false, false, false, DEFAULT_START_URL, true, 0},
      {"quiet, window gone", false, true, false, DEFAULT_START_URL, false, 0},
      {"acts, window gone", true, true, false, DEFAULT_START_URL, false, 0},
      {"acts, clearing fails", true, false, true, DEFAULT_START_URL, true, 1},
      {"acts, wall does not parse", true, false, false, "not an address", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker is 100 in every case. A seen value of 0 makes it newer, while 1048576 makes it
    // old, so the check stays quiet.
    LAST_SIGNOUT_SEEN.store(c.marker_newer ? 0 : 1 << 20);
    set_marker("100");
    RecordingWindow window("main", DEFAULT_START_URL);
    window.gone = c.gone;
    window.clear_fails = c.clear_fails;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(recheck_signout(window, c.wall), c.keeps_watching);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(window.navigations.size(), static_cast<std::size_t>(c.navigations));
  }
}

TEST_F(SigninCommandsTest, OnlyAGainOfFocusRunsACheck) {
  // The marker waits from the start, so the kind of event alone decides whether a check runs.
  set_marker("100");
  std::weak_ptr<framework::Window> weak = main;
  ::testing::internal::CaptureStderr();
  for (auto kind : {framework::WindowEventKind::Unfocused, framework::WindowEventKind::Destroyed}) {
    on_main_window_event(weak, DEFAULT_START_URL, framework::WindowEvent{kind});
  }
  EXPECT_EQ(main->clears, 0);
  on_main_window_event(weak, DEFAULT_START_URL,
                       framework::WindowEvent{framework::WindowEventKind::Focused});
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_EQ(main->clears, 1);
  EXPECT_EQ(LAST_SIGNOUT_SEEN.load(), 100);
}

// A window whose clear answers only when the test says so, as WebKit does later on the loop.
class DeferredClearWindow : public RecordingWindow {
 public:
  using RecordingWindow::RecordingWindow;
  // Neither counts the clear nor calls done. Tests on this window look at order, and finish the
  // clear by calling pending themselves.
  void clear_all_browsing_data(std::function<void(Result<void>)> done) override {
    order.push_back("clear");
    pending = std::move(done);
  }
  std::function<void(Result<void>)> pending;
};

TEST_F(SigninCommandsTest, OnTheMainThreadTheWallLoadsWhenTheClearHasAnswered) {
  set_marker("100");
  DeferredClearWindow window("main", DEFAULT_START_URL);
  // The check runs as a focus check does: on the thread that runs the main loop.
  std::thread([&] {
    // Marks the new thread as the main one, where waiting for the clear would block the loop that
    // has to deliver its answer. The join below ends the thread before the test reads what the
    // window recorded.
    framework::main_loop::set_main_thread();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(recheck_signout(window, DEFAULT_START_URL)) << "it does not wait for the clear";
    (void)::testing::internal::GetCapturedStderr();
  }).join();
  EXPECT_TRUE(window.navigations.empty()) << "the wall loaded before the cookies were gone";
  // Calling an empty std::function throws, so the test stops here if no callback was kept.
  ASSERT_TRUE(window.pending);
  // Answering the clear is what triggers the navigation; it runs inside this call.
  window.pending(Result<void>{});
  EXPECT_EQ(window.order, (std::vector<std::string>{"clear", "navigate"}));
  EXPECT_EQ(window.navigations, std::vector<std::string>{href(DEFAULT_START_URL)});
}

TEST_F(SigninCommandsTest, WatcherEndsAtTheFirstCheckAfterTheWindowIsGone) {
  auto window = std::make_shared<RecordingWindow>("main", DEFAULT_START_URL);
  window->gone = true;
  // The lambda holds its own shared pointer, so the window object outlives the watcher and it is
  // the failing window, not an expired pointer, that ends the loop. Ten seconds is an upper limit,
  // and the wait returns as soon as the watcher does.
  auto ended =
      std::async(std::launch::async, [window] { signout_watcher(window, DEFAULT_START_URL); });
  EXPECT_EQ(ended.wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace orvel::shell
