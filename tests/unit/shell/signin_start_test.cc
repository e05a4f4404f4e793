// The sign-in start, the page commands' jobs and the command-line actions against a scripted
// store and platform, with the real device lock in a scratch directory.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "shared-signin/src/shared_record.h"
#include "shared-signin/src/url/url_helpers.h"
#include "src/main/core/start_url.h"
#include "src/signin/core/signin_cli.h"
#include "src/signin/core/signin_jobs.h"
#include "src/signin/core/signin_start.h"
#include "src/signin/core/signin_switch.h"
#include "tests/unit/shell/signin_fakes.h"

namespace orvel::shell {
namespace {

using namespace orvel::shell::testing;
using Strings = std::vector<std::string>;

// Gives each test a sign-in directory of its own and a scripted store and platform that look for
// the lock file in that same directory. Tests that loop over cases usually build a local
// FakeSignin, which hides the member, so that recorded calls do not carry over between cases.
class SigninTest : public ::testing::Test {
 protected:
  // Both values outlive a single test: the variable sits in the process environment and the seen
  // marker in a global. Without the reset the result would depend on the order in which tests run.
  void SetUp() override {
    unsetenv("ORVEL_SHARED_SIGNIN");
    LAST_SIGNOUT_SEEN.store(0);
  }
  // Creates the directory on demand. Tests that never call this can therefore take an absent
  // directory as proof that no lock was attempted.
  void write_file(const std::string& name, const std::string& text) {
    fs::create_directories(dir.path());
    std::ofstream(dir.path() / name) << text;
  }
  // Runs `fn` and gives what it wrote on standard error.
  std::string stderr_of(const std::function<void()>& fn) {
    ::testing::internal::CaptureStderr();
    fn();
    return ::testing::internal::GetCapturedStderr();
  }

  ScratchSigninDir dir;
  FakeSignin fake{dir.path()};
};

// The record the fake store holds now, parsed.
std::optional<signin::SharedRecord> stored_record(const FakeSignin& fake) {
  // Gives no value both for an empty store and for text that fails validation, so callers assert
  // on it before they read its fields.
  return fake.stored ? signin::SharedRecord::from_stored_text(*fake.stored) : std::nullopt;
}

// Trimming covers Unicode blanks such as the no-break space and the em space, not just ASCII ones.
// What is left must be exactly "0": an unset or empty value, "00", "0 0" and an ill-formed byte
// before the zero all keep the feature on.
TEST(SigninSwitch, OnlyATrimmedZeroSwitchesOff) {
  struct Case {
    std::optional<std::string> value;
    bool enabled;
  } cases[] = {
      {std::nullopt, true},
      {"0", false},
      {" 0 ", false},
      {"\t0\n", false},
      {"\u00a00\u2003", false},
      {"", true},
      {"00", true},
      {"false", true},
      {"off", true},
      {"0 0", true},
      {"\xff"
       "0",
       true},
      {"1", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(switch_value_enables(c.value), c.enabled) << (c.value ? *c.value : "<unset>");
  }
}

// The hand-off reads the record, refreshes its token, stores the rotated token and then asks for a
// ticket. Each case breaks one step and checks three things: the outcome, the exact calls up to
// that point and what the store holds afterwards.
TEST_F(SigninTest, HandOffOutcomesAndWhatTheStoreKeeps) {
  // Carries a path, a query and a fragment so that the encoding of the next parameter is
  // exercised: the slash becomes %2F, the question mark %3F, the equals sign %3D and the hash %23.
  const std::string start = std::string(PLATFORM_ORIGIN) + "/other/path?q=1#top";
  const std::string refresh = "refresh stored-refresh-0001";
  const std::string ticket = "ticket access-1";
  // Deleted means that the store ends up empty, which also fits the case that began without a
  // record. Rotated means the same user with the new refresh token.
  enum Kept { Unchanged, Rotated, Deleted };
  struct Case {
    const char* name;
    // Applied after the valid record is in place, so a case states only what differs from a
    // successful hand-off.
    std::function<void(FakeSignin&)> script;
    std::optional<StartOutcome> outcome;  // none: the hand-off address
    Strings calls;
    Kept kept;
  } cases[] = {
      {"no record",
       [](FakeSignin& f) { f.stored.reset(); },
       StartOutcome::NoRecord,
       {"read"},
       Deleted},
      {"stored text invalid",
       [](FakeSignin& f) { f.stored = R"({"v":1})"; },
       StartOutcome::NoRecord,
       {"read"},
       Unchanged},
      {"store unreachable",
       [](FakeSignin& f) { f.read_fails = true; },
       StartOutcome::NoVault,
       {"read"},
       Unchanged},
      {"refresh refused",
       [](FakeSignin& f) { f.refresh = NetError::Rejected; },
       StartOutcome::Refused,
       {"read", refresh, "delete"},
       Deleted},
      {"refresh refused, delete fails",
       [](FakeSignin& f) {
         f.refresh = NetError::Rejected;
         // The refusal decides the outcome even when the delete fails; the old record then simply
         // stays in the store.
         f.delete_fails = true;
       },
       StartOutcome::Refused,
       {"read", refresh, "delete"},
       Unchanged},
      {"refresh unavailable",
       [](FakeSignin& f) { f.refresh = NetError::Unavailable; },
       StartOutcome::Offline,
       {"read", refresh},
       Unchanged},
      {"refresh bad reply",
       [](FakeSignin& f) { f.refresh = NetError::BadReply; },
       StartOutcome::Offline,
       {"read", refresh},
       Unchanged},
      {"rotated token too short",
       [](FakeSignin& f) {
         // A token that fails validation is caught before the store is called. The expected calls
         // therefore end at the refresh, and the old record is left as it was.
         f.refresh = TokenPair{"access-1", "short"};
       },
       StartOutcome::NoVault,
       {"read", refresh},
       Unchanged},
      {"rotated token with a blank",
       [](FakeSignin& f) {
         // This one is long enough but contains blanks, which the record's validation refuses just
         // as it does a short token.
         f.refresh = TokenPair{"access-1", "rotated refresh 0001"};
       },
       StartOutcome::NoVault,
       {"read", refresh},
       Unchanged},
      {"rotation not stored",
       [](FakeSignin& f) { f.store_fails = true; },
       StartOutcome::NoVault,
       {"read", refresh, "store"},
       Unchanged},
      {"ticket refused",
       [](FakeSignin& f) { f.ticket = NetError::Rejected; },
       StartOutcome::Refused,
       {"read", refresh, "store", ticket, "delete"},
       Deleted},
      {"ticket unavailable",
       [](FakeSignin& f) { f.ticket = NetError::Unavailable; },
       StartOutcome::Offline,
       {"read", refresh, "store", ticket},
       Rotated},
      {"ticket bad reply",
       [](FakeSignin& f) { f.ticket = NetError::BadReply; },
       StartOutcome::Offline,
       {"read", refresh, "store", ticket},
       Rotated},
      {"hand-off", [](FakeSignin&) {}, std::nullopt, {"read", refresh, "store", ticket}, Rotated},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSignin fake(dir.path());
    fake.stored = kStoredRecord;
    c.script(fake);
    // Taken after the script has run, since a script may itself replace or remove the stored text.
    // Unchanged is measured against this state.
    const std::optional<std::string> before = fake.stored;
    // Uses the directory the fake watches; otherwise its lock checks would look in the wrong
    // place.
    signin::SharedSignin context = signin::SharedSignin::create(dir.path());

    auto result = shared_hand_off(context, start, fake.calls());

    if (c.outcome) {
      // Stops the test before error() is read on a result that holds a value.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.outcome);
    } else {
      ASSERT_TRUE(result.ok());
      EXPECT_EQ(result.value(), std::string(PLATFORM_ORIGIN) +
                                    "/api/sso/session?ticket=ticket-0123456789&next=" +
                                    "%2Fother%2Fpath%3Fq%3D1%23top");
    }
    // The order matters as much as the set. The rotated token is stored before the ticket is
    // requested, so an unavailable ticket leaves the store with the new token, not the one already
    // used for the refresh.
    EXPECT_EQ(fake.calls_made, c.calls);
    // Held across both requests, released on every path.
    for (bool locked : fake.locked_during_requests) EXPECT_TRUE(locked);
    EXPECT_FALSE(dir.lock_file_exists());
    switch (c.kept) {
      case Unchanged:
        EXPECT_EQ(fake.stored, before);
        break;
      case Deleted:
        EXPECT_FALSE(fake.stored.has_value());
        break;
      case Rotated: {
        auto record = stored_record(fake);
        ASSERT_TRUE(record.has_value());
        // The refresh answer carries tokens only, so the user id has to come from the old record.
        EXPECT_EQ(record->user_id(), "u-1");
        EXPECT_EQ(record->refresh_token(), "rotated-refresh-0001");
        break;
      }
    }
  }
}

TEST_F(SigninTest, HandOffIsBusyWhileAnotherHolderKeepsTheLock) {
  // An existing lock file is enough to stand for another holder.
  write_file(signin::kDeviceLockFile, "1\n");
  fake.stored = kStoredRecord;
  signin::SharedSignin context = signin::SharedSignin::create(dir.path());
  // Shortens the wait so that the busy outcome arrives quickly.
  context.lock_wait = std::chrono::milliseconds(100);
  auto result = shared_hand_off(context, DEFAULT_START_URL, fake.calls());
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), StartOutcome::Busy);
  // The lock comes before everything else: not even the record is read without it.
  EXPECT_TRUE(fake.calls_made.empty());
  EXPECT_TRUE(dir.lock_file_exists()) << "the other holder's file stays";
}

TEST_F(SigninTest, StartWithTheSwitchOffTouchesNothing) {
  // The blanks around the zero check that the start goes through the trimming switch rule.
  setenv("ORVEL_SHARED_SIGNIN", " 0 ", 1);
  write_file("signed-out-at", "99\n");
  fake.stored = kStoredRecord;
  std::string first;
  std::string log = stderr_of([&] { first = signin_start(DEFAULT_START_URL, fake.calls()); });
  EXPECT_EQ(first, DEFAULT_START_URL);
  EXPECT_EQ(log, "[orvel-signin] start: off\n");
  EXPECT_TRUE(fake.calls_made.empty());
  EXPECT_FALSE(dir.lock_file_exists());
  // The marker file says 99, yet it is not taken over, because the switch is tested before the
  // marker is read.
  EXPECT_EQ(LAST_SIGNOUT_SEEN.load(), 0);
}

// The start takes the sign-out marker as already seen whether or not a hand-off follows. An old
// sign-out therefore does not make the watch clear a session that has just begun.
TEST_F(SigninTest, StartLogsOneLineAndTakesTheMarkerWhateverFollows) {
  struct Case {
    const char* name;
    std::optional<std::string> marker;
    std::optional<std::string> stored;
    std::int64_t seen;
    std::string line;
    bool hands_off;
  } cases[] = {
      {"no record, marker", "1234\n", std::nullopt, 1234,
       "[orvel-signin] start: own sign-in (no-record)\n", false},
      {"no record, no marker", std::nullopt, std::nullopt, 0,
       "[orvel-signin] start: own sign-in (no-record)\n", false},
      {"hand-off, negative marker", "-5", kStoredRecord, -5,
       "[orvel-signin] start: shared session \u2192 ticket hand-off\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's marker, which would otherwise still be there for the case that
    // expects none.
    fs::remove(dir.path() / "signed-out-at");
    if (c.marker) write_file("signed-out-at", *c.marker);
    // Starts from a value no case expects. The case without a marker must then actively set 0, and
    // leaving the old number alone would fail.
    LAST_SIGNOUT_SEEN.store(77);
    FakeSignin fake(dir.path());
    fake.stored = c.stored;
    std::string first;
    std::string log = stderr_of([&] { first = signin_start(DEFAULT_START_URL, fake.calls()); });
    EXPECT_EQ(log, c.line);
    EXPECT_EQ(LAST_SIGNOUT_SEEN.load(), c.seen);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(first.rfind(std::string(PLATFORM_ORIGIN) + "/api/sso/session?", 0) == 0, c.hands_off)
        << first;
    if (!c.hands_off) {
      EXPECT_EQ(first, DEFAULT_START_URL);
    }
  }
}

// Minting trades an access token for a ticket, the ticket for a session, and stores that session's
// record. Adopting is given the ticket and joins at the second step, which is why its expected
// calls begin with the session request.
TEST_F(SigninTest, MintAndAdoptOutcomes) {
  const std::string session = "session ticket-0123456789";
  struct Case {
    const char* name;
    bool mint;          // else adopt
    std::string input;  // the access token or the ticket
    std::function<void(FakeSignin&)> script;
    JobResult expected;
    Strings calls;
    // When false, the record stored before the job must survive untouched, even after a refusal.
    // This differs from the hand-off, where a refusal deletes it.
    bool written;  // the session's record replaced the stored one
  } cases[] = {
      {"blank token", true, " \t\u3000", [](FakeSignin&) {}, OutcomeWord::BadToken, {}, false},
      {"empty token", true, "", [](FakeSignin&) {}, OutcomeWord::BadToken, {}, false},
      {"ticket refused",
       true,
       "tok",
       [](FakeSignin& f) { f.ticket = NetError::Rejected; },
       OutcomeWord::Refused,
       {"ticket tok"},
       false},
      {"ticket unavailable",
       true,
       "tok",
       [](FakeSignin& f) { f.ticket = NetError::Unavailable; },
       OutcomeWord::Unavailable,
       {"ticket tok"},
       false},
      {"ticket bad reply",
       true,
       "tok",
       [](FakeSignin& f) { f.ticket = NetError::BadReply; },
       OutcomeWord::BadReply,
       {"ticket tok"},
       false},
      {"session refused",
       true,
       "tok",
       [](FakeSignin& f) { f.session = NetError::Rejected; },
       OutcomeWord::Refused,
       {"ticket tok", session},
       false},
      {"session unavailable",
       true,
       "tok",
       [](FakeSignin& f) { f.session = NetError::Unavailable; },
       OutcomeWord::Unavailable,
       {"ticket tok", session},
       false},
      {"session token invalid",
       true,
       "tok",
       [](FakeSignin& f) {
         // The session's token contains a blank, so no valid record can be built from it. The job
         // ends with NoVault and the store is never called.
         f.session = ClientSession{"u-2", "a", "bad token"};
       },
       OutcomeWord::NoVault,
       {"ticket tok", session},
       false},
      {"session user id invalid",
       true,
       "tok",
       [](FakeSignin& f) {
         // Here the user id contains the blank; the id is validated just like the token.
         f.session = ClientSession{"u 2", "a", "session-refresh-001"};
       },
       OutcomeWord::NoVault,
       {"ticket tok", session},
       false},
      {"store fails",
       true,
       "tok",
       [](FakeSignin& f) { f.store_fails = true; },
       OutcomeWord::NoVault,
       {"ticket tok", session, "store"},
       false},
      {"minted, token untrimmed",
       true,
       " tok ",
       [](FakeSignin&) {},
       true,
       {"ticket  tok ", session, "store"},
       true},
      {"blank ticket", false, "\n", [](FakeSignin&) {}, OutcomeWord::BadTicket, {}, false},
      {"adopt refused",
       false,
       "t-1",
       [](FakeSignin& f) { f.session = NetError::Rejected; },
       OutcomeWord::Refused,
       {"session t-1"},
       false},
      {"adopt bad reply",
       false,
       "t-1",
       [](FakeSignin& f) { f.session = NetError::BadReply; },
       OutcomeWord::BadReply,
       {"session t-1"},
       false},
      {"adopted, ticket untrimmed",
       false,
       " t-1 ",
       [](FakeSignin&) {},
       true,
       {"session  t-1 ", "store"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clears away the directory left by the previous case, so that its absence at the end shows
    // that this case took no lock.
    fs::remove_all(dir.path());
    FakeSignin fake(dir.path());
    // A record of another user, u-1, is present, so both an overwrite by the session's u-2 and an
    // unwanted delete would show.
    fake.stored = kStoredRecord;
    c.script(fake);
    JobResult result = false;
    std::string log = stderr_of([&] {
      // Both jobs take the directory as an argument. It has to be the one the fake watches for the
      // lock file.
      result = c.mint ? mint_job(dir.path(), c.input, fake.calls())
                      : adopt_job(dir.path(), c.input, fake.calls());
    });
    ASSERT_EQ(result.ok(), c.expected.ok());
    const std::string job = c.mint ? "mint" : "adopt";
    if (result.ok()) {
      EXPECT_EQ(log, "[orvel-signin] " + job + ": shared record written\n");
    } else {
      EXPECT_EQ(result.error(), c.expected.error());
      // The log uses the same word as the returned error, so a session refused during a mint gives
      // "mint: refused".
      EXPECT_EQ(log, "[orvel-signin] " + job + ": " +
                         std::string(outcome_word_text(c.expected.error())) + "\n");
    }
    // Shows that trimming serves only the blank test. The token " tok " is sent as it came, so its
    // entry has two blanks after "ticket": one from the fake and one from the token.
    EXPECT_EQ(fake.calls_made, c.calls);
    for (bool locked : fake.locked_during_requests) EXPECT_TRUE(locked);
    EXPECT_FALSE(dir.lock_file_exists());
    // Blank input is turned away before the lock is attempted, so not even the directory gets
    // created.
    if (c.calls.empty()) {
      EXPECT_FALSE(fs::exists(dir.path())) << "no lock was taken";
    }
    if (c.written) {
      auto record = stored_record(fake);
      ASSERT_TRUE(record.has_value());
      // Both fields come from the new session; nothing of the earlier u-1 record is merged in.
      EXPECT_EQ(record->user_id(), "u-2");
      EXPECT_EQ(record->refresh_token(), "session-refresh-001");
    } else {
      EXPECT_EQ(fake.stored, kStoredRecord) << "nothing written, nothing deleted";
    }
  }
}

TEST_F(SigninTest, MintIsBusyAfterTheLockWait) {
  // No other process is needed, since a lock file that stays in place keeps the job waiting until
  // it gives up. The job takes no wait time as an argument, so this test lasts as long as the
  // job's own wait.
  write_file(signin::kDeviceLockFile, "1\n");
  // Begins as a success so that the failure checked below can only come from the job.
  JobResult result = true;
  std::string log = stderr_of([&] { result = mint_job(dir.path(), "tok", fake.calls()); });
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), OutcomeWord::Busy);
  EXPECT_EQ(log, "[orvel-signin] mint: busy\n");
  // The lock is needed before the ticket request, so a busy mint sends nothing to the platform.
  EXPECT_TRUE(fake.calls_made.empty());
}

// One scripted result is fed to the page job and to the command line, which must agree on its
// meaning. True and false are both successes, with exit code 0 and a line for standard output; an
// error gives exit code 2 and a line for standard error.
TEST_F(SigninTest, ForgetJobAndCommandLineSignOutReadTheSameResults) {
  struct Case {
    signin::SigninResult<bool> forget;
    JobResult job;
    std::string log;
    CliOutcome cli;
  } cases[] = {
      {true,
       true,
       "[orvel-signin] forget: record removed\n",
       {false, "shared sign-in: signed out (record removed)", 0}},
      {false,
       false,
       "[orvel-signin] forget: no record\n",
       {false, "shared sign-in: signed out (no record)", 0}},
      {signin::SigninError::Busy,
       OutcomeWord::Busy,
       "[orvel-signin] forget: busy\n",
       {true, "shared sign-in: sign-out failed (busy)", 2}},
      {signin::SigninError::NoVault,
       OutcomeWord::NoVault,
       "[orvel-signin] forget: no-vault\n",
       {true, "shared sign-in: sign-out failed (no-vault)", 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cli.line);
    // Set once for each case and used by both calls below.
    fake.forget = c.forget;
    JobResult job = false;
    std::string log = stderr_of([&] { job = forget_job(dir.path(), fake.calls()); });
    EXPECT_EQ(log, c.log);
    // Asserted first because the branches read either the value or the error, and the expected
    // result must hold the same kind.
    ASSERT_EQ(job.ok(), c.job.ok());
    if (job.ok()) {
      EXPECT_EQ(job.value(), c.job.value());
    } else {
      EXPECT_EQ(job.error(), c.job.error());
    }
    CliOutcome cli;
    std::string cli_log = stderr_of([&] { cli = cli_signout(fake.calls()); });
    EXPECT_EQ(cli.to_stderr, c.cli.to_stderr);
    EXPECT_EQ(cli.line, c.cli.line);
    EXPECT_EQ(cli.exit_code, c.cli.exit_code);
    EXPECT_EQ(cli_log, "") << "the command line writes no [orvel-signin] line";
  }
}

TEST_F(SigninTest, ForgetWithTheSwitchOffDoesNothing) {
  setenv("ORVEL_SHARED_SIGNIN", "0", 1);
  JobResult result = run_forget_job(fake.calls());
  // Being switched off counts as a success with the value false, the same answer as when there was
  // no record to remove.
  ASSERT_TRUE(result.ok());
  EXPECT_FALSE(result.value());
  EXPECT_TRUE(fake.calls_made.empty());
}

// The printed state depends on one read of the store. A missing record, a record with version 2
// and a failing store all print "signed out" with exit code 0, so a script cannot tell them apart
// by the exit code.
TEST_F(SigninTest, CommandLineStateReadsTheRecordOnly) {
  struct Case {
    std::optional<std::string> stored;
    bool read_fails;
    const char* line;
  } cases[] = {
      {kStoredRecord, false, "shared sign-in: signed in"},
      {std::nullopt, false, "shared sign-in: signed out"},
      {R"({"v":2,"user_id":"u","refresh_token":"stored-refresh-0001"})", false,
       "shared sign-in: signed out"},
      {kStoredRecord, true, "shared sign-in: signed out"},
  };
  // If the switch were consulted, the first case would print "signed out" despite its valid
  // record.
  setenv("ORVEL_SHARED_SIGNIN", "0", 1);  // never consulted
  for (const Case& c : cases) {
    FakeSignin fake(dir.path());
    fake.stored = c.stored;
    fake.read_fails = c.read_fails;
    CliOutcome outcome = cli_signin_state(fake.calls());
    EXPECT_EQ(outcome.line, c.line);
    EXPECT_FALSE(outcome.to_stderr);
    EXPECT_EQ(outcome.exit_code, 0);
    // Exactly one read and nothing more, so asking for the state never refreshes a token or alters
    // the record.
    EXPECT_EQ(fake.calls_made, Strings{"read"});
    EXPECT_FALSE(fs::exists(dir.path())) << "no lock, no marker";
  }
}

// An argument counts only when it equals a flag in full: a value suffix, other letter case, a
// leading blank or a shortened name gives None. The first argument is examined like the rest. If
// both flags are present the harmless state query wins in either order, and nobody is signed out.
TEST(SigninFlags, WholeCaseSensitiveArgumentsInAnyPositionStateFirst) {
  struct Case {
    Strings args;
    CliAction action;
  } cases[] = {
      {{"shell"}, CliAction::None},
      {{"shell", "--orvel-signin-state"}, CliAction::State},
      {{"shell", "--orvel-signout"}, CliAction::Signout},
      {{"--orvel-signout"}, CliAction::Signout},
      {{"shell", "https://app.orvel.test/x", "--orvel-signin-state"}, CliAction::State},
      {{"shell", "--orvel-signout", "--orvel-signin-state"}, CliAction::State},
      {{"shell", "--orvel-signin-state", "--orvel-signout"}, CliAction::State},
      {{"shell", "--orvel-signout=1"}, CliAction::None},
      {{"shell", "--ORVEL-SIGNOUT"}, CliAction::None},
      {{"shell", " --orvel-signout"}, CliAction::None},
      {{"shell", "--orvel-signin"}, CliAction::None},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cli_action_for(c.args), c.action) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace orvel::shell
