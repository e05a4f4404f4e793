// The speech bodies against stand-in tools placed on the search path: a "spd-say" that logs its
// arguments, one whose cancel hangs, one that cannot be executed, and a "which" that hangs.
#include "src/main/speech.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace orvel::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each call of the logging stand-in appends one line: its arguments, each in brackets.
constexpr char kLoggingTool[] =
    "#!/bin/sh\nprintf '[%s]' \"$@\" >> \"$0.log\"\necho >> \"$0.log\"\n";
// Logs like the one above; its cancel writes its pid and then hangs.
constexpr char kHangingCancelTool[] =
    "#!/bin/sh\nprintf '[%s]' \"$@\" >> \"$0.log\"\necho >> \"$0.log\"\n"
    "if [ \"$1\" = -C ]; then echo $$ > \"$0.pid\"; exec sleep 60; fi\n";

class Speech : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvel-speech-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
    const char* path = std::getenv("PATH");
    saved_path_ = path ? path : "";
  }
  void TearDown() override {
    ::setenv("PATH", saved_path_.c_str(), 1);
    fs::remove_all(dir_);
  }

  void put_tool(const std::string& name, const std::string& script) {
    const fs::path file = dir_ / name;
    std::ofstream(file) << script;
    fs::permissions(file, fs::perms::owner_all);
  }
  // The stand-ins first, then the system's own folders (for "which", "sh" and "sleep").
  void use_path_with_system() { ::setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1); }
  // The stand-ins alone, with the system's "which" beside them: no "spd-say" anywhere.
  void use_path_without_tool() {
    fs::create_symlink("/usr/bin/which", dir_ / "which");
    ::setenv("PATH", dir_.string().c_str(), 1);
  }

  std::vector<std::string> log_lines() const {
    std::ifstream in(dir_ / "spd-say.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  // The speak process is not waited for: wait until it has logged.
  std::vector<std::string> log_lines_after_speak(std::size_t expected) const {
    for (int i = 0; i < 500 && log_lines().size() < expected; ++i)
      std::this_thread::sleep_for(10ms);
    return log_lines();
  }

  fs::path dir_;
  std::string saved_path_;
};

TEST_F(Speech, SpeakCancelsThenStartsTheToolWithItsArgumentsInOrder) {
  put_tool("spd-say", kLoggingTool);
  use_path_with_system();
  std::string persian;
  for (int i = 0; i < 400; ++i) persian += "\xD9\x81";
  struct Case {
    std::string text;
    std::optional<std::string> lang;
    float rate;
    std::string speak_line;
  } cases[] = {
      {"hello", std::nullopt, 1.0f, "[-r][0][--][hello]"},
      {"hello", "fa-IR", 1.5f, "[-r][50][-l][fa][--][hello]"},
      {"hello", "en_US", 3.0f, "[-r][100][-l][en][--][hello]"},
      {"hello", "", 0.05f, "[-r][-90][-l][][--][hello]"},
      {"hello", "-x", 1.0f, "[-r][0][-l][][--][hello]"},
      {"-C", std::nullopt, 1.0f, "[-r][0][--][-C]"},
      {"--help me", "de", 1.0f, "[-r][0][-l][de][--][--help me]"},
      {"  padded  ", std::nullopt, 1.0f, "[-r][0][--][  padded  ]"},
      {std::string(401, 'a'), std::nullopt, 1.0f, "[-r][0][--][" + std::string(400, 'a') + "]"},
      {persian + "b", std::nullopt, 1.0f, "[-r][0][--][" + persian + "]"},
  };
  std::size_t expected_lines = 0;
  for (const Case& c : cases) {
    Result<void> result = tts_speak(c.text, c.lang, c.rate);
    ASSERT_TRUE(result) << result.error();
    expected_lines += 2;
    std::vector<std::string> lines = log_lines_after_speak(expected_lines);
    ASSERT_EQ(lines.size(), expected_lines) << c.text;
    EXPECT_EQ(lines[expected_lines - 2], "[-C]") << c.text;
    EXPECT_EQ(lines[expected_lines - 1], c.speak_line) << c.text;
  }
}

TEST_F(Speech, BlankTextRunsNothingButTheLookup) {
  put_tool("spd-say", kLoggingTool);
  use_path_with_system();
  for (const std::string& text :
       std::vector<std::string>{"", "   ", " \n\r\n\t ", std::string(400, ' ') + "words"}) {
    Result<void> result = tts_speak(text, std::nullopt, 1.0f);
    EXPECT_TRUE(result) << text;
  }
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(Speech, StopCancelsWhenTheToolIsThere) {
  put_tool("spd-say", kLoggingTool);
  use_path_with_system();
  tts_stop();
  EXPECT_EQ(log_lines(), std::vector<std::string>{"[-C]"});
}

TEST_F(Speech, WithoutTheToolNothingSpeaksAndTheFirstProbeIsKept) {
  use_path_without_tool();
  EXPECT_FALSE(find_speech_tool().has_value());
  for (const char* text : {"", "hello"}) {
    Result<void> result = tts_speak(text, std::nullopt, 1.0f);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "no tts backend");
  }
  tts_stop();  // answers without running anything

  SpeechProbeCache cache;
  EXPECT_FALSE(tts_available(cache));
  // The tool appears: speak and stop see it at once, the probe keeps its first answer.
  put_tool("spd-say", kLoggingTool);
  EXPECT_TRUE(find_speech_tool().has_value());
  EXPECT_FALSE(tts_available(cache));
  SpeechProbeCache fresh;
  EXPECT_TRUE(tts_available(fresh));
  fs::remove(dir_ / "spd-say");
  EXPECT_TRUE(tts_available(fresh));
}

TEST_F(Speech, AHangingCancelIsKilledAndSpeakingGoesOn) {
  put_tool("spd-say", kHangingCancelTool);
  use_path_with_system();
  tts_stop(200ms);
  std::ifstream pid_file(dir_ / "spd-say.pid");
  pid_t pid = 0;
  ASSERT_TRUE(pid_file >> pid);
  // Killed and reaped: no process, not even a zombie, is left with that id.
  EXPECT_EQ(::kill(pid, 0), -1);

  fs::remove(dir_ / "spd-say.pid");
  Result<void> result = tts_speak("still spoken", std::nullopt, 1.0f, 200ms);
  ASSERT_TRUE(result) << result.error();
  // The stop's cancel, the speak's cancel, then the speech.
  std::vector<std::string> lines = log_lines_after_speak(3);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "[-r][0][--][still spoken]");
}

TEST_F(Speech, AHangingLookupCountsAsNoTool) {
  put_tool("which", "#!/bin/sh\nexec sleep 60\n");
  put_tool("spd-say", kLoggingTool);
  use_path_with_system();
  EXPECT_FALSE(find_speech_tool(200ms).has_value());
  Result<void> result = tts_speak("hello", std::nullopt, 1.0f, 200ms);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no tts backend");
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(Speech, ASpeakProcessThatCannotStartAnswersTheSystemText) {
  // Found and executable, but its interpreter does not exist: the start fails with ENOENT (and
  // no other "spd-say" lies further along the search path).
  put_tool("spd-say", "#!/nonexistent/interpreter\n");
  use_path_without_tool();
  Result<void> result = tts_speak("hello", std::nullopt, 1.0f);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "No such file or directory");
}

}  // namespace
}  // namespace orvel::shell
