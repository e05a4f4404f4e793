/*
 * Builds page commands by hand, passes them to dispatch_command and checks which names it takes,
 * what it answers and how often the calling window was shown. The helper dispatch() ties each
 * Answer to a shared slot that the sink fills, so a test can look at the reply as soon as the call
 * returns. The window double supplies the label and the address by which a page counts as the
 * application's own. The speech test also changes PATH for the whole process and puts the saved
 * value back at its end.
 */
#include "src/main/dispatcher.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "framework/gtk/window.h"
#include "framework/ipc/answer_sink.h"
#include "src/main/core/start_url.h"
#include "tests/unit/shell/fake_window.h"

namespace orvel::shell {
namespace {

using framework::Reply;
using nlohmann::json;

// A window that only knows its label and address; showing it can be made to fail.
class FakeWindow : public testing::UnusedWindow {
 public:
  FakeWindow(std::string label, std::string url)
      : UnusedWindow(std::move(label)), url_(std::move(url)) {}
  Result<std::string> url() override { return url_; }
  // Counts the call before it can fail, so `shows` is the number of attempts, not of successes.
  Result<void> show() override {
    ++shows;
    if (show_error) return Error{*show_error};
    return {};
  }
  int shows = 0;
  std::optional<std::string> show_error;

 private:
  std::string url_;
};

// `handled` is what dispatch_command returned; it is kept apart from the reply because a command
// can be taken and not yet answered.
struct Outcome {
  bool handled;
  std::optional<Reply> reply;  // none while unanswered
};

// Sends one command with a null application and returns what had been answered by then. It does
// not wait, so it suits only commands that answer before dispatch_command returns.
Outcome dispatch(const std::string& name, const std::shared_ptr<FakeWindow>& window,
                 framework::Payload payload = json::object()) {
  // The sink's lambda shares this slot, so a reply that came after the return would still have
  // somewhere to go.
  auto reply = std::make_shared<std::optional<Reply>>();
  framework::Answer answer(
      std::make_shared<framework::Answer::Sink>(name, [reply](Reply r) { *reply = std::move(r); }));
  framework::PageCommand command{name, std::move(payload), window, nullptr, {}, std::move(answer)};
  bool handled = dispatch_command(command);
  if (!handled) {
    // Not taken: the framework answers; the command still holds its untouched Answer.
    EXPECT_FALSE(command.answer.answered()) << name;
    // Plays the framework's part, so a name that is not taken comes back with handled false and
    // the error value "framework".
    command.answer.reject("framework");
  }
  return {handled, *reply};
}

Reply resolved(json value) { return Reply{true, std::move(value)}; }
Reply rejected(const std::string& text) { return Reply{false, text}; }

// An unanswered command matches nothing, and the ok flag counts as well as the value: a rejected
// "x" is not a resolved "x".
bool same(const std::optional<Reply>& a, const Reply& b) {
  return a && a->ok == b.ok && a->value == b.value;
}

TEST(Dispatcher, OwnPageCommandsAnswerByTheCallingWindow) {
  const std::string other_host = "https://other.test/app";
  // Label and address must both fit: "main" at the other host is refused, and so is the start
  // address in "orvel-battle-1". "Main" is refused because the label is compared with its case. A
  // refused gate command leaves shows at 0, so the check comes before the showing.
  struct Case {
    const char* command;
    const char* label;
    std::string url;
    Reply expected;
    int shows;
  } cases[] = {
      {"orvel_app_ready", "main", DEFAULT_START_URL, resolved(nullptr), 0},
      {"orvel_app_ready", "main", other_host, rejected("ready: not the application's own page"), 0},
      {"orvel_app_ready", "orvel-battle-1", DEFAULT_START_URL,
       rejected("ready: not the application's own page"), 0},
      {"orvel_gate_open", "main", DEFAULT_START_URL, resolved(nullptr), 1},
      {"orvel_gate_show", "main", DEFAULT_START_URL, resolved(nullptr), 1},
      {"orvel_gate_open", "main", other_host, rejected("gate: not the application's own page"), 0},
      {"orvel_gate_show", "Main", DEFAULT_START_URL,
       rejected("gate: not the application's own page"), 0},
  };
  for (const Case& c : cases) {
    // A new window for each case, so that `shows` starts from 0.
    auto window = std::make_shared<FakeWindow>(c.label, c.url);
    Outcome outcome = dispatch(c.command, window);
    EXPECT_TRUE(outcome.handled) << c.command;
    EXPECT_TRUE(same(outcome.reply, c.expected)) << c.command << " " << c.label << " " << c.url;
    EXPECT_EQ(window->shows, c.shows) << c.command;
  }
}

// The window's error is passed on as it is, without the "gate: " prefix that the refusal of a
// foreign page carries.
TEST(Dispatcher, GateAnswersTheFrameworkTextWhenTheWindowCannotBeShown) {
  for (const char* command : {"orvel_gate_open", "orvel_gate_show"}) {
    auto window = std::make_shared<FakeWindow>("main", DEFAULT_START_URL);
    window->show_error = "window \"main\" is closed";
    Outcome outcome = dispatch(command, window);
    EXPECT_TRUE(same(outcome.reply, rejected("window \"main\" is closed"))) << command;
  }
}

TEST(Dispatcher, CommandsWithoutKeyedArgumentsIgnoreThePayload) {
  auto window = std::make_shared<FakeWindow>("main", DEFAULT_START_URL);
  for (framework::Payload payload :
       {framework::Payload(framework::Bytes{1, 2, 3}),
        framework::Payload(json::parse(R"({"x":[1]})")), framework::Payload(json("text"))}) {
    EXPECT_TRUE(same(dispatch("orvel_app_ready", window, payload).reply, resolved(nullptr)));
  }
}

// Speech calls whose arguments cannot be read answer the reader's error and run nothing, not even
// the lookup: a "which" that logs every call stands first on the search path.
TEST(Dispatcher, SpeechArgumentErrorsRunNothing) {
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/orvel-dispatch-XXXXXX";
  ASSERT_NE(::mkdtemp(pattern), nullptr);
  const std::string dir = pattern;
  const std::string log = dir + "/which.log";
  {
    // The script logs its arguments and exits with 1, as "which" does when it finds nothing. The
    // inner block closes the stream before the script can run; Linux refuses to execute a file
    // that is open for writing.
    std::ofstream which(dir + "/which");
    which << "#!/bin/sh\necho \"$@\" >> " << log << "\nexit 1\n";
  }
  ::chmod((dir + "/which").c_str(), 0700);
  // Copied into a string, because the setenv below may invalidate the pointer that getenv
  // returned.
  const std::string saved_path = std::getenv("PATH");
  ::setenv("PATH", (dir + ":/usr/bin:/bin").c_str(), 1);

  // A bare string payload is treated like an object without the key, while bytes get a message of
  // their own. Null is an error for the required "text" but, as the call after the loop shows, not
  // for the optional "lang".
  struct Case {
    framework::Payload payload;
    std::string error;
  } cases[] = {
      {json::object(),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {json("hello"),
       "invalid args `text` for command `tts_speak`: command tts_speak missing required key text"},
      {json{{"text", nullptr}},
       "invalid args `text` for command `tts_speak`: invalid type: null, expected a string"},
      {json{{"text", 5}},
       "invalid args `text` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {json{{"text", "hi"}, {"lang", 5}},
       "invalid args `lang` for command `tts_speak`: invalid type: integer `5`, expected a string"},
      {json{{"text", "hi"}, {"rate", "1"}},
       "invalid args `rate` for command `tts_speak`: invalid type: string \"1\", expected f32"},
      {framework::Bytes{1, 2},
       "invalid args `text` for command `tts_speak`: command tts_speak expected a value for key "
       "text but the IPC call used a bytes payload"},
  };
  auto window = std::make_shared<FakeWindow>("main", DEFAULT_START_URL);
  for (const Case& c : cases) {
    Outcome outcome = dispatch("tts_speak", window, c.payload);
    EXPECT_TRUE(outcome.handled);
    ASSERT_TRUE(outcome.reply);
    EXPECT_FALSE(outcome.reply->ok);
    EXPECT_EQ(outcome.reply->value, json(c.error));
  }
  // Looked at once after the loop: the script creates the log when it is first run, so its absence
  // covers all seven calls.
  EXPECT_FALSE(std::filesystem::exists(log));

  // With arguments that read, the lookup runs; without a tool the answer is "no tts backend",
  // and extra keys or a null "lang" change nothing.
  EXPECT_TRUE(
      same(dispatch("tts_speak", window, json{{"text", "hi"}, {"lang", nullptr}, {"x", 1}}).reply,
           rejected("no tts backend")));
  EXPECT_TRUE(same(dispatch("tts_stop", window, framework::Bytes{1}).reply, resolved(nullptr)));
  ::setenv("PATH", saved_path.c_str(), 1);
  std::filesystem::remove_all(dir);
}

// Names are matched exactly: upper case, a trailing space or an empty name is enough to be left
// alone.
TEST(Dispatcher, NamesWithoutAHandlerAreLeftToTheFramework) {
  auto window = std::make_shared<FakeWindow>("main", DEFAULT_START_URL);
  for (const char* name : {"yolu_devtools", "yolu_private_window", "yolu_set_options",
                           "ORVEL_APP_READY", "orvel_app_ready ", "", "plugin:app|version"}) {
    EXPECT_FALSE(dispatch(name, window).handled) << name;
  }
  // is_shell_command needs only the name, so the sign-in command is recognised here without being
  // run.
  EXPECT_FALSE(is_shell_command("yolu_set_options"));
  EXPECT_TRUE(is_shell_command("orvel_signin_forget_here"));
}

}  // namespace
}  // namespace orvel::shell
