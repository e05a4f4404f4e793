// The shared record on a real Secret Service (gnome-keyring on a private session bus), read and
// written alongside an independent client (secret-tool), and sign-out everywhere end to end.
// run_with_store.sh starts the bus; the NoSecretService group runs on a bus without any provider.
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shared-signin/src/device_lock.h"
#include "shared-signin/src/forget_everywhere.h"
#include "shared-signin/src/record_store.h"
#include "shared-signin/src/shared_record.h"
#include "shared-signin/src/shared_signin.h"
#include "shared-signin/src/signin_dir.h"
#include "shared-signin/src/signout_marker.h"
#include "shared-signin/src/wall_clock.h"

namespace orvel::signin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Checks each operation from two sides: calls go through a SharedSignin context, and the outcome
// is compared with what secret-tool reports for the same attributes and with the marker and lock
// files in the test's own directory. The keyring entry is shared by the tests, so KeyringStore and
// the fixtures derived from it empty it before each test. Tests for a missing or silent service
// build on StoreTest directly, because that first delete has to succeed. The sign-out tests set up
// whatever record, marker or lock they need, call forget_everywhere, then look at what changed and
// what stayed.
const std::string kService = "test.orvel.desktop.signin";
// The shell splits this into three attribute and value pairs. Store, lookup and search all use the
// same string, so they address the same entry.
const std::string kEntry = "service " + kService + " username shared target default";

// A status of -1 means that the pipe could not be opened or the shell did not exit normally;
// otherwise it is the shell's exit code, which for a pipeline is that of its last command.
struct Command {
  int status;
  std::string out;
};

// Runs a shell command and gives its exit status and standard output.
Command run(const std::string& command) {
  // popen captures standard output only. A caller that needs standard error, or wants it quiet,
  // has to redirect it in the command itself.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {-1, ""};
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// Base fixture: one context on one directory for each test, plus helpers that look at the entry
// through secret-tool. It does not touch the keyring during setup, so it also works where no
// service answers.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("ORVEL_SIGNIN_DIR");
    ASSERT_NE(base, nullptr) << "run me through run_with_store.sh";
    scratch_ = fs::path(base).parent_path();
    // The test's name becomes the directory's name, so a marker or lock file left by one test is
    // not seen by another.
    dir_ = fs::path(base) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The context is held in an optional because it can only be created once the directory is
    // known, here rather than in a constructor.
    context_.emplace(SharedSignin::create(dir_));
  }
  void TearDown() override { context_.reset(); }

  SharedSignin& context() { return *context_; }

  // Stores `secret` with secret-tool under the three lookup attributes only, as another client
  // of the platform would.
  void foreign_store(const std::string& secret) {
    const fs::path file = scratch_ / "secret-input";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the shell opens it. Passing the secret through a file also keeps its quotes away
    // from the shell.
    std::ofstream(file, std::ios::binary) << secret;
    ASSERT_EQ(
        run("secret-tool store --label='another client' " + kEntry + " < " + file.native()).status,
        0);
  }
  Command lookup() { return run("secret-tool lookup " + kEntry + " 2>/dev/null"); }
  // Counts the label lines that the search prints, one for each item found. A secret containing
  // "label = " would be counted too, so the texts stored by these tests must not contain it.
  int item_count() {
    const Command found = run("secret-tool search --all " + kEntry + " 2>/dev/null");
    int count = 0;
    for (std::size_t at = found.out.find("label = "); at != std::string::npos;
         at = found.out.find("label = ", at + 1)) {
      ++count;
    }
    return count;
  }

  fs::path scratch_;
  fs::path dir_;
  std::optional<SharedSignin> context_;
};

// Starts each test from an empty entry, whatever an earlier test left in the keyring. The delete
// must succeed even when there is nothing to delete.
class KeyringStore : public StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    ASSERT_TRUE(delete_record(context()).ok());
  }
};

TEST_F(KeyringStore, NoEntryIsNoRecordAndDeletingItSucceeds) {
  StoreResult<std::optional<SharedRecord>> read = read_record(context());
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_FALSE(read.value().has_value());
  EXPECT_TRUE(delete_record(context()).ok());
}

TEST_F(KeyringStore, WrittenRecordReadsBackAndAnotherClientFindsIt) {
  const auto record = SharedRecord::create("u-42", "rt-0123456789abcdef");
  ASSERT_TRUE(record);
  StoreResult<void> stored = store_record(context(), record->to_json());
  ASSERT_TRUE(stored.ok()) << stored.error();

  StoreResult<std::optional<SharedRecord>> read = read_record(context());
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read.value().has_value());
  EXPECT_EQ(read.value()->v(), 1);
  EXPECT_EQ(read.value()->user_id(), "u-42");
  EXPECT_EQ(read.value()->refresh_token(), "rt-0123456789abcdef");
  // The timestamp was chosen by create(), so equality here shows that it went through the JSON and
  // back unchanged.
  EXPECT_EQ(read.value()->updated_at(), record->updated_at());

  const Command looked_up = lookup();
  EXPECT_EQ(looked_up.status, 0);
  // Compares the whole text, so a trailing newline or a reordered field in the stored secret would
  // fail.
  EXPECT_EQ(looked_up.out, record->to_json());
  // secret-tool prints the attributes on standard error.
  const Command found = run("secret-tool search --all " + kEntry + " 2>&1");
  EXPECT_NE(found.out.find("label = shared@" + kService + ":default (orvel-shared-signin 0.1.0)"),
            std::string::npos)
      << found.out;
  for (const std::string& attribute :
       {"attribute.service = " + kService, std::string("attribute.username = shared"),
        std::string("attribute.target = default"),
        std::string("attribute.application = orvel-shared-signin")}) {
    EXPECT_NE(found.out.find(attribute), std::string::npos) << attribute << "\n" << found.out;
  }

  // A second write replaces the secret of the same item.
  const auto rotated = SharedRecord::create("u-42", "rt-rotated-0123456789");
  ASSERT_TRUE(rotated);
  ASSERT_TRUE(store_record(context(), rotated->to_json()).ok());
  EXPECT_EQ(lookup().out, rotated->to_json());
  // The secret check alone would not notice a second item with the same attributes; the count
  // does.
  EXPECT_EQ(item_count(), 1);

  ASSERT_TRUE(delete_record(context()).ok());
  // secret-tool exits with a non-zero status when it finds no match.
  EXPECT_NE(lookup().status, 0);
  EXPECT_EQ(item_count(), 0);
}

TEST_F(KeyringStore, ItemOfAnotherClientIsReadReplacedAndDeleted) {
  foreign_store(R"({"refresh_token":"other-client-token-1","user_id":"u-7","v":1})");
  StoreResult<std::optional<SharedRecord>> read = read_record(context());
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read.value().has_value());
  EXPECT_EQ(read.value()->user_id(), "u-7");
  EXPECT_EQ(read.value()->refresh_token(), "other-client-token-1");
  // The foreign text has no updated_at field; the record is still valid and reads as 0.
  EXPECT_EQ(read.value()->updated_at(), 0);

  const auto record = SharedRecord::create("u-7", "rt-0123456789abcdef");
  ASSERT_TRUE(store_record(context(), record->to_json()).ok());
  // The foreign item carries only the three lookup attributes, without the application attribute
  // that store_record adds. If the write matched on that extra attribute as well, it would leave
  // the old item and the count would be 2.
  EXPECT_EQ(item_count(), 1);
  EXPECT_EQ(lookup().out, record->to_json());

  ASSERT_TRUE(delete_record(context()).ok());
  EXPECT_EQ(item_count(), 0);
}

TEST_F(KeyringStore, UnreadableOrInvalidTextsAreNoRecordAndStayStored) {
  const std::string token = "\"rt-0123456789abcdef\"";
  // One defect each: not JSON, version 2, a repeated user_id, an array instead of an object, and a
  // token that is too short. The middle three use the full-length token, so the token's length
  // cannot be the reason for their rejection.
  static const std::vector<std::string> texts = {
      "not json",
      R"({"v":2,"user_id":"u","refresh_token":)" + token + "}",
      R"({"v":1,"user_id":"a","user_id":"b","refresh_token":)" + token + "}",
      R"([1,"u",)" + token + ",0,0]",
      R"({"v":1,"user_id":"u","refresh_token":"short"})",
  };
  for (const std::string& text : texts) {
    foreign_store(text);
    StoreResult<std::optional<SharedRecord>> read = read_record(context());
    ASSERT_TRUE(read.ok()) << text << ": " << read.error();
    EXPECT_FALSE(read.value().has_value()) << text;
    EXPECT_EQ(lookup().out, text);  // a reader never repairs the entry
  }
  ASSERT_TRUE(delete_record(context()).ok());
}

TEST_F(KeyringStore, SecretThatIsNotUtf8IsAStoreErrorWithoutTheSecret) {
  // The byte 0xff cannot occur in UTF-8. The rest is a well-formed record, so the encoding is the
  // only thing wrong with it.
  const std::string secret =
      "{\"v\":1,\"user_id\":\"u\xff\",\"refresh_token\":\"rt-0123456789abcdef\"}";
  SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()),
                                        "application/octet-stream");
  SecretSchema schema;
  // Zeroing the struct leaves the name after the third attribute null, which is how libsecret
  // finds the end of the list.
  std::memset(&schema, 0, sizeof schema);
  schema.name = "test.binary";
  // Makes libsecret ignore the schema name when matching, so that the three attributes alone
  // identify the item.
  schema.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
  const char* names[] = {"service", "username", "target"};
  for (int i = 0; i < 3; ++i) {
    schema.attributes[i].name = names[i];
    schema.attributes[i].type = SECRET_SCHEMA_ATTRIBUTE_STRING;
  }
  GError* error = nullptr;
  secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "binary", value, nullptr,
                                    &error, "service", kService.c_str(), "username", "shared",
                                    "target", "default", nullptr);
  // Released before the assertion below, which returns from the test when it fails and would
  // otherwise leak the value.
  secret_value_unref(value);
  ASSERT_EQ(error, nullptr) << error->message;

  StoreResult<std::optional<SharedRecord>> read = read_record(context());
  ASSERT_FALSE(read.ok());
  EXPECT_FALSE(read.error().empty());
  // An error text may end up in a log, so it must not quote the token that was in the unreadable
  // secret.
  EXPECT_EQ(read.error().find("rt-0123456789abcdef"), std::string::npos);

  // An undecodable entry must not block a new sign-in: the write replaces it, and the next read
  // succeeds.
  const auto record = SharedRecord::create("u", "rt-0123456789abcdef");
  ASSERT_TRUE(store_record(context(), record->to_json()).ok());
  StoreResult<std::optional<SharedRecord>> again = read_record(context());
  ASSERT_TRUE(again.ok()) << again.error();
  EXPECT_TRUE(again.value().has_value());
  ASSERT_TRUE(delete_record(context()).ok());
  EXPECT_EQ(item_count(), 0);
}

class ForgetEverywhere : public KeyringStore {};

TEST_F(ForgetEverywhere, NoRecordStillRaisesTheMarker) {
  // Taken before the call, so that a marker at or above it can only have been raised by this
  // sign-out.
  const std::int64_t before = now_ms();
  SigninResult<bool> result = forget_everywhere(context());
  ASSERT_TRUE(result.ok()) << signin_error_word(result.error());
  EXPECT_FALSE(result.value());
  EXPECT_GE(read_signed_out_at(dir_), before);
  // The device lock is a file; its absence shows that the call gave the lock back.
  EXPECT_FALSE(fs::exists(dir_ / kDeviceLockFile));
}

TEST_F(ForgetEverywhere, InvalidStoredTextIsDeletedAndCountsAsNoRecord) {
  foreign_store("{\"v\":1}");
  SigninResult<bool> result = forget_everywhere(context());
  ASSERT_TRUE(result.ok());
  // False means that no valid record was found, not that nothing was removed; the count below
  // shows the item is gone.
  EXPECT_FALSE(result.value());
  EXPECT_EQ(item_count(), 0);
  EXPECT_GT(read_signed_out_at(dir_), 0);
}

TEST_F(ForgetEverywhere, ValidRecordIsDeletedEvenWhenThePlatformCannotBeReached) {
  const auto record = SharedRecord::create("u-42", "rt-0123456789abcdef");
  ASSERT_TRUE(store_record(context(), record->to_json()).ok());
  std::filesystem::create_directories(dir_);
  // An old sign-out time. If the call left the marker alone, it would still read 41 and fail the
  // check against the last 60 seconds.
  std::ofstream(dir_ / kSignoutMarkerFile) << "41\n";
  SigninResult<bool> result = forget_everywhere(context());
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.value());
  EXPECT_EQ(item_count(), 0);
  EXPECT_GE(read_signed_out_at(dir_), now_ms() - 60'000);
  EXPECT_FALSE(fs::exists(dir_ / kDeviceLockFile));
}

TEST_F(ForgetEverywhere, LockHeldElsewhereIsBusyAndChangesNothing) {
  const auto record = SharedRecord::create("u-42", "rt-0123456789abcdef");
  ASSERT_TRUE(store_record(context(), record->to_json()).ok());
  fs::create_directories(dir_);
  std::ofstream(dir_ / kSignoutMarkerFile) << "41\n";
  std::ofstream(dir_ / kDeviceLockFile) << "1\n";  // a live holder, fresh for the whole wait
  const auto start = std::chrono::steady_clock::now();
  SigninResult<bool> result = forget_everywhere(context());
  // The call keeps trying for the lock for at least 3 seconds before it reports Busy.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 3s);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), SigninError::Busy);
  EXPECT_EQ(lookup().out, record->to_json());
  // Still the value written above: without the lock, neither the marker nor the record may change.
  EXPECT_EQ(read_signed_out_at(dir_), 41);
  ASSERT_TRUE(delete_record(context()).ok());
}

// With the scripted platform server of the sign-in network tests: the one logout request is
// seen there. Skipped unless that server's request log is given.
class ForgetWithPlatform : public KeyringStore {
 protected:
  std::vector<std::string> logout_requests() {
    // The caller must have checked that the variable is set, since a null pointer cannot be used
    // as a file name here.
    const char* log = std::getenv("ORVEL_TEST_SERVER_LOG");
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      if (line.find("\"/api/auth/logout\"") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
};

TEST_F(ForgetWithPlatform, OneLogoutRequestForAStoredRecordAndNoneWithout) {
  if (!std::getenv("ORVEL_TEST_SERVER_LOG")) GTEST_SKIP() << "no platform test server";
  // The log may already hold requests from other tests, so the checks compare against this count
  // instead of expecting exactly one line.
  const std::size_t before = logout_requests().size();
  SigninResult<bool> none = forget_everywhere(context());
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none.value());
  EXPECT_EQ(logout_requests().size(), before);

  const auto record = SharedRecord::create("u-42", "forget-everywhere-token-1");
  ASSERT_TRUE(store_record(context(), record->to_json()).ok());
  SigninResult<bool> result = forget_everywhere(context());
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(result.value());
  const std::vector<std::string> requests = logout_requests();
  // Fatal on a mismatch, which also guarantees that back() below has an element to return.
  ASSERT_EQ(requests.size(), before + 1);
  // The server checks the request byte for byte; the token is a case it does not script, which
  // is its only complaint.
  EXPECT_NE(requests.back().find("\"case\": \"forget-everywhere-token-1\""), std::string::npos)
      << requests.back();
  EXPECT_NE(requests.back().find("\"problems\": [\"unknown case\"]"), std::string::npos)
      << requests.back();
  EXPECT_EQ(item_count(), 0);
}

TEST_F(StoreTest, NoSecretServiceGivesStoreErrorsAndForgetChangesNothing) {
  const std::string secret = SharedRecord::create("u", "rt-0123456789abcdef")->to_json();
  StoreResult<std::optional<SharedRecord>> read = read_record(context());
  ASSERT_FALSE(read.ok());
  StoreResult<void> stored = store_record(context(), secret);
  ASSERT_FALSE(stored.ok());
  StoreResult<void> deleted = delete_record(context());
  ASSERT_FALSE(deleted.ok());
  // Each operation has its own error text, and none of them may be empty or reveal the token,
  // including that of the write that was handed the secret.
  for (const std::string& message : {read.error(), stored.error(), deleted.error()}) {
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("rt-0123456789abcdef"), std::string::npos) << message;
  }

  SigninResult<bool> result = forget_everywhere(context());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), SigninError::NoVault);
  // Reads as 0 when there is no marker. A sign-out that could not reach the store must not look as
  // if it had happened.
  EXPECT_EQ(read_signed_out_at(dir_), 0);
  EXPECT_FALSE(fs::exists(dir_ / kSignoutMarkerFile));
  EXPECT_FALSE(fs::exists(dir_ / kDeviceLockFile));
}

// A Secret Service that owns its name and never answers (silent_secret_service): every
// operation gives up with a store error within the store's answer bound instead of waiting for
// D-Bus's 25 s default once or several times, and forget_everywhere gives the lock back as soon.
using SilentStore = StoreTest;

TEST_F(SilentStore, EveryOperationGivesUpWithinTheAnswerBound) {
  // Each callable returns true when its operation failed as expected. The 10 second limit lies
  // well under a single 25 second D-Bus default, so even one call left at that default would fail.
  const auto timed = [](const char* what, auto call) {
    const auto start = std::chrono::steady_clock::now();
    const bool failed = call();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("%s: %.2f s\n", what, took.count());
    EXPECT_TRUE(failed) << what;
    EXPECT_LT(took.count(), 10.0) << what;
  };
  const std::string secret = SharedRecord::create("u", "rt-0123456789abcdef")->to_json();
  timed("read_record", [&] { return !read_record(context()).ok(); });
  timed("store_record", [&] { return !store_record(context(), secret).ok(); });
  timed("delete_record", [&] { return !delete_record(context()).ok(); });
  timed("forget_everywhere", [&] {
    const SigninResult<bool> result = forget_everywhere(context());
    // Checks the kind of error as well: Busy would also be a failure, but would mean that the lock
    // was never obtained.
    return !result.ok() && result.error() == SigninError::NoVault;
  });
  EXPECT_FALSE(fs::exists(dir_ / kDeviceLockFile));
  EXPECT_FALSE(fs::exists(dir_ / kSignoutMarkerFile));
}

// A locked keyring asks the user on the desktop (gcr-prompter on the private X server of
// x_session.sh). The answer bound covers only the store's first short question, so the read
// waits past it for as long as the user takes, then finds the record.
using PromptedStore = StoreTest;

TEST_F(PromptedStore, AnUnlockPromptWaitsForTheUserPastTheAnswerBound) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "runs only under x_session.sh";
  const std::optional<SharedRecord> record = SharedRecord::create("u-1", "rt-0123456789abcdef");
  // Stored while the keyring is still unlocked; it is locked only afterwards, so the prompt
  // belongs to the read.
  ASSERT_TRUE(store_record(context(), record->to_json()).ok());
  ASSERT_EQ(run("gdbus call --session --dest org.freedesktop.secrets --object-path "
                "/org/freedesktop/secrets --method org.freedesktop.Secret.Service.Lock "
                "\"[objectpath '/org/freedesktop/secrets/collection/login']\" >/dev/null")
                .status,
            0);

  // The read runs on a thread of its own that the test can leave behind if the prompt never
  // comes, rather than hang.
  const auto start = std::chrono::steady_clock::now();
  // The thread and the test share ownership of the promise, so a thread left behind can still set
  // its value after the test has returned. A future obtained from a promise does not block when
  // destroyed, unlike one from std::async.
  auto done = std::make_shared<std::promise<StoreResult<std::optional<SharedRecord>>>>();
  std::future<StoreResult<std::optional<SharedRecord>>> reading = done->get_future();
  std::thread([done, dir = dir_] {
    // Uses a context of its own on a copied path, because TearDown destroys the fixture's context
    // while this thread may still be running.
    SharedSignin own = SharedSignin::create(dir);
    done->set_value(read_record(own));
  }).detach();

  std::string window;
  // Up to 100 tries with 100 ms between them, so about 10 seconds plus the time the commands take.
  // The output decides, since the pipeline's status is that of head.
  for (int i = 0; i < 100 && window.empty(); ++i) {
    window = run("xdotool search --name '^Unlock' 2>/dev/null | head -n 1").out;
    if (window.empty()) std::this_thread::sleep_for(100ms);
  }
  ASSERT_FALSE(window.empty()) << "no unlock prompt appeared";
  // Strips the newline after the window id, which would otherwise end the shell command below
  // right after the id. For "123\n" the last other character is at 2, so erasing starts at 3.
  window.erase(window.find_last_not_of("\n") + 1);
  // Counted from before the thread started, so the extra 2 seconds also cover the delay until the
  // read begins its own wait.
  std::this_thread::sleep_until(start + kStoreAnswerTimeout + 2s);
  ASSERT_EQ(reading.wait_for(0s), std::future_status::timeout)
      << "the read ended while its prompt was still waiting for the user";

  // The typing commands name no window and go to whatever has the focus, so the pointer is first
  // moved inside the prompt. The && chain stops at the first command that fails.
  ASSERT_EQ(run("xdotool mousemove --window " + window +
                " 20 20 && xdotool type --delay 20 pass && xdotool key Return")
                .status,
            0);
  // Waits with a limit first, because get() would block without one if the prompt had not accepted
  // the input.
  ASSERT_EQ(reading.wait_for(20s), std::future_status::ready);
  StoreResult<std::optional<SharedRecord>> read = reading.get();
  ASSERT_TRUE(read.ok()) << read.error();
  ASSERT_TRUE(read.value().has_value());
  EXPECT_EQ(read.value()->user_id(), "u-1");
  EXPECT_EQ(read.value()->refresh_token(), "rt-0123456789abcdef");
}

}  // namespace
}  // namespace orvel::signin
