// The download side of self-update through the dispatcher, against a real temporary directory
// and an application double that records the events it is asked to emit.
#include "src/main/update_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/ipc/answer_sink.h"
#include "src/main/dispatcher.h"

namespace orvel::shell {
namespace {

namespace fs = std::filesystem;
using framework::Reply;
using nlohmann::json;

// Stands in for the application so that commands can run without windows. Just the text form of
// emit works; the JSON form and window building answer errors, so a command that relied on them
// would show it in its reply.
class RecordingApp : public framework::App {
 public:
  const framework::AppContext& context() const override { return context_; }
  Result<framework::WindowHandle> build_window(framework::WindowBuilder) override {
    return Error{"no windows here"};
  }
  framework::WindowHandle get_window(const std::string&) override { return nullptr; }
  std::vector<framework::WindowHandle> windows() override { return {}; }
  Result<void> emit(const std::string&, json) override { return Error{"use the text form"}; }
  Result<void> emit_json_text(const std::string& event, const std::string& payload) override {
    // Recorded before emit_fails is looked at, so a failing emit still leaves its event in the
    // list.
    events.push_back(event + " " + payload);
    if (emit_fails) return Error{"emit failed"};
    return {};
  }
  void exit(int) override {}

  std::vector<std::string> events;
  bool emit_fails = false;

 private:
  framework::AppContext context_;
};

// Gives each test its own temporary directory, application double and empty UpdateSlot. The slot
// carries the download from begin to chunk and install, so the order of calls within a test
// matters.
class UpdateCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/orvel-update-test-XXXXXX";
    // mkdtemp replaces the X characters in the array itself, so name holds the real path from here
    // on.
    ASSERT_NE(mkdtemp(name), nullptr);
    tmp_ = name;
    // Places the update directory under this test's own folder, where dir() expects it.
    setenv("TMPDIR", name, 1);
    app_->manage(std::make_shared<UpdateSlot>());
  }
  void TearDown() override {
    // Gives the owner full rights back first, since removing the entries needs write and search
    // permission on the directory.
    fs::permissions(tmp_, fs::perms::owner_all);
    fs::remove_all(tmp_);
  }

  // Sends a command through the dispatcher as a page would and returns its answer. The sink writes
  // into a local variable, so the answer has to arrive before dispatch_command returns; otherwise
  // the "unanswered" refusal comes back and the comparison fails.
  Reply call(const std::string& name, json args) {
    Reply reply{false, "unanswered"};
    framework::Answer answer(std::make_shared<framework::Answer::Sink>(
        name, [&reply](Reply r) { reply = std::move(r); }));
    framework::PageCommand command{name, std::move(args), nullptr, app_, {}, std::move(answer)};
    EXPECT_TRUE(dispatch_command(command)) << name;
    return reply;
  }
  // A total left out is sent as JSON null, which the commands accept as an unknown size.
  Reply begin(const std::string& filename, json total = nullptr) {
    return call("orvel_update_begin", {{"filename", filename}, {"total", total}});
  }
  Reply chunk(const std::string& data) { return call("orvel_update_chunk", {{"data", data}}); }

  std::string dir() const { return tmp_ + "/orvel-update"; }
  static std::string content(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  UpdateSlot& slot() { return *app_->state<UpdateSlot>(); }

  std::shared_ptr<RecordingApp> app_ = std::make_shared<RecordingApp>();
  std::string tmp_;
};

Reply ok(json value) { return Reply{true, std::move(value)}; }
Reply refused(const std::string& text) { return Reply{false, text}; }
void expect_reply(const Reply& got, const Reply& want, const std::string& what) {
  EXPECT_EQ(got.ok, want.ok) << what << ": " << got.value;
  EXPECT_EQ(got.value, want.value) << what;
}

// The name is what follows the last slash or backslash, with spaces dropped: "../../tmp/Setup
// 2.0.EXE" becomes "Setup2.0.EXE". The ending is matched without regard to case. Arguments are
// checked in order, so a bad filename is reported ahead of a bad total.
TEST_F(UpdateCommands, BeginNamesTheFileOrRefusesBeforeTouchingAnything) {
  struct Case {
    json args;
    Reply answer;
  } cases[] = {
      {{{"filename", "../../tmp/Setup 2.0.EXE"}}, ok(dir() + "/Setup2.0.EXE")},
      {{{"filename", "C:\\dl\\app.deb"}, {"total", 10u}}, ok(dir() + "/app.deb")},
      {{{"filename", "setup.exe/"}}, refused("bad installer name")},
      {{{"filename", ".exe"}}, refused("unsupported installer kind")},
      {{{"filename", "setup.tar.gz"}}, refused("unsupported installer kind")},
      {{{"filename", 5}, {"total", -1}},
       refused("invalid args `filename` for command `orvel_update_begin`: invalid type: integer "
               "`5`, expected a string")},
      {{{"filename", "a.deb"}, {"total", -1}},
       refused("invalid args `total` for command `orvel_update_begin`: invalid value: integer "
               "`-1`, expected u64")},
      {{{"filename", "a.deb"}, {"total", 1.5}},
       refused("invalid args `total` for command `orvel_update_begin`: invalid type: floating "
               "point `1.5`, expected u64")},
      {{{"filename", "a.deb"}, {"signature", 7}},
       refused("invalid args `signature` for command `orvel_update_begin`: invalid type: integer "
               "`7`, expected a string")},
  };
  // Refusals first: none of them creates the directory.
  for (int pass = 0; pass < 2; ++pass) {
    for (const Case& c : cases) {
      // Pass 0 runs the refusals and pass 1 the accepted names, which do create the directory.
      if (c.answer.ok != (pass == 1)) continue;
      expect_reply(call("orvel_update_begin", c.args), c.answer, c.args.dump());
      if (pass == 0) {
        EXPECT_FALSE(fs::exists(dir())) << c.args.dump();
      }
    }
  }
  struct stat info {};
  ASSERT_EQ(lstat(dir().c_str(), &info), 0);
  // The mask also covers the set-id and sticky bits, so the mode must be exactly 0700.
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  // Two begins were accepted; the slot holds the later one, app.deb with total 10.
  ASSERT_TRUE(slot().download);
  EXPECT_EQ(slot().download->path, dir() + "/app.deb");
  EXPECT_EQ(slot().download->total, 10u);
}

TEST_F(UpdateCommands, ChunksAppendCountAndReportProgress) {
  // Decoding comes before the look at the slot, so bad data is reported as such even with no
  // download open.
  expect_reply(chunk("QQ-_"), refused("bad base64"), "bad data before any begin");
  expect_reply(chunk("QUJD"), refused("no download in progress"), "good data before any begin");
  expect_reply(call("orvel_update_chunk", json::object()),
               refused("invalid args `data` for command `orvel_update_chunk`: command "
                       "orvel_update_chunk missing required key data"),
               "no data");
  EXPECT_TRUE(app_->events.empty());

  ASSERT_TRUE(begin("Setup.AppImage", 8u).ok);
  // Answers are running byte counts, not chunk sizes. Percent is rounded and capped: 1 of 8 is
  // 12.5 and gives 13, 11 of 8 gives 100. Line breaks and anything after the padding are skipped,
  // and a lone "Q" decodes to no bytes yet still reports progress. The refused chunk leaves the
  // count at 5.
  struct Step {
    const char* data;
    Reply answer;
    const char* payload;  // the event's, or null for none
  } steps[] = {
      {"QQ==", ok(1), R"({"received":1,"total":8,"percent":13})"},
      {"QU\nJD", ok(4), R"({"received":4,"total":8,"percent":50})"},
      {"Q", ok(4), R"({"received":4,"total":8,"percent":50})"},
      {"", ok(4), R"({"received":4,"total":8,"percent":50})"},
      {"QQ==!!", ok(5), R"({"received":5,"total":8,"percent":63})"},
      {"QQ-_", refused("bad base64"), nullptr},
      {"QUJDQUJD", ok(11), R"({"received":11,"total":8,"percent":100})"},
  };
  for (const Step& step : steps) {
    std::size_t before = app_->events.size();
    expect_reply(chunk(step.data), step.answer, step.data);
    if (step.payload) {
      ASSERT_EQ(app_->events.size(), before + 1) << step.data;
      EXPECT_EQ(app_->events.back(), std::string("orvel://update-progress ") + step.payload);
    } else {
      EXPECT_EQ(app_->events.size(), before) << step.data;
    }
  }
  // The accepted steps add A, ABC, A and ABCABC, 11 bytes in all, matching the last count.
  EXPECT_EQ(content(dir() + "/Setup.AppImage"), "AABCAABCABC");

  // A failed emit changes nothing for the chunk.
  app_->emit_fails = true;
  expect_reply(chunk("QQ"), ok(12), "emit fails");
}

// A missing total and a total of 0 are reported alike, as total 0 with percent -1.
TEST_F(UpdateCommands, UnknownTotalGivesMinusOneAndBeginAgainStartsOver) {
  ASSERT_TRUE(begin("a.deb").ok);
  ASSERT_TRUE(chunk("QUJD").ok);
  EXPECT_EQ(app_->events.back(),
            R"(orvel://update-progress {"received":3,"total":0,"percent":-1})");
  ASSERT_TRUE(begin("b.deb", 0u).ok);
  ASSERT_TRUE(chunk("QQ").ok);
  EXPECT_EQ(app_->events.back(),
            R"(orvel://update-progress {"received":1,"total":0,"percent":-1})");
  // The same name again: emptied, and counting from 0; the other file stays.
  ASSERT_TRUE(begin("a.deb").ok);
  EXPECT_EQ(content(dir() + "/a.deb"), "");
  EXPECT_EQ(content(dir() + "/b.deb"), "A");
  expect_reply(chunk("QQ"), ok(1), "after the second begin");
}

TEST_F(UpdateCommands, FileGoneBetweenBeginAndChunk) {
  ASSERT_TRUE(begin("a.deb").ok);
  ASSERT_TRUE(chunk("QUJD").ok);
  fs::remove(dir() + "/a.deb");
  expect_reply(chunk("QUJD"), refused("No such file or directory (os error 2)"), "gone");
  // The failed write is not counted: the 3 bytes are those of the first chunk.
  EXPECT_EQ(slot().download->received, 3u);
  EXPECT_FALSE(fs::exists(dir() + "/a.deb"));  // never created again by a chunk
}

TEST_F(UpdateCommands, DirectoryThatOthersCouldChangeIsRefused) {
  struct Case {
    const char* what;
    void (*plant)(const std::string& dir, const std::string& tmp);
    const char* answer;
  } cases[] = {
      {"a link to another directory",
       [](const std::string& dir, const std::string& tmp) {
         fs::create_directory(tmp + "/elsewhere");
         fs::create_directory_symlink(tmp + "/elsewhere", dir);
       },
       "update directory is a symbolic link"},
      {"writable by others",
       [](const std::string& dir, const std::string&) {
         fs::create_directory(dir);
         fs::permissions(dir, fs::perms::all);
       },
       "update directory is writable by other users"},
      {"a plain file",
       [](const std::string& dir, const std::string&) { std::ofstream(dir) << "x"; },
       "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    // remove_all deletes a planted link itself and not what it points to, so the target needs its
    // own removal.
    fs::remove_all(dir());
    fs::remove_all(tmp_ + "/elsewhere");
    c.plant(dir(), tmp_);
    expect_reply(begin("a.deb"), refused(c.answer), c.what);
    EXPECT_FALSE(fs::exists(tmp_ + "/elsewhere/a.deb")) << c.what;
    // A refused begin opens no download, so a later chunk has nothing to write to.
    EXPECT_FALSE(slot().download) << c.what;
  }
}

// Walks through the refusals in the order install meets them: no download, then bytes on disk
// against bytes received, then received against the announced total, then the key.
TEST_F(UpdateCommands, InstallRefusesIncompleteOrUnverifiedDownloads) {
  expect_reply(call("orvel_update_install", json::object()), refused("no download in progress"),
               "no begin");
  ASSERT_TRUE(begin("a.AppImage").ok);
  // Without an announced total, an empty file still counts as incomplete.
  expect_reply(call("orvel_update_install", json::object()), refused("incomplete download"),
               "empty file");
  ASSERT_TRUE(begin("a.AppImage", 10u).ok);
  ASSERT_TRUE(chunk("QUJDQUJD").ok);
  ASSERT_TRUE(chunk("QUJD").ok);
  // 9 bytes of an announced 10.
  expect_reply(call("orvel_update_install", json::object()), refused("size mismatch"), "short");
  // The file now has the announced 10 bytes, but just 9 came through chunks. The answer changes
  // from "size mismatch" to "incomplete download", which shows that the disk size is compared with
  // the received count first.
  std::ofstream(dir() + "/a.AppImage", std::ios::app) << "x";
  expect_reply(call("orvel_update_install", json::object()), refused("incomplete download"),
               "changed on disk");
  // Sizes agree without an announced total; a build without a key refuses it.
  ASSERT_TRUE(begin("a.AppImage").ok);
  ASSERT_TRUE(chunk("QUJD").ok);
  // Called directly instead of through the dispatcher, so the outcome is a Result with an error
  // text, not a Reply.
  Result<json> keyless = orvel_update_install(app_, slot(), "");
  ASSERT_FALSE(keyless.ok());
  EXPECT_EQ(keyless.error(), "no update key in this build");
  struct stat info {};
  ASSERT_EQ(stat((dir() + "/a.AppImage").c_str(), &info), 0);
  // 0111 covers the execute bits of owner, group and others together.
  EXPECT_EQ(info.st_mode & 0111, 0u);  // nothing was made executable
}

}  // namespace
}  // namespace orvel::shell
