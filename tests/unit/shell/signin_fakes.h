// Test doubles for the app side of shared sign-in: a scripted credential store and platform behind
// SigninCalls (the device lock stays the real one, in a scratch directory), a window that records
// what the sign-in code asks of it, and a scratch sign-in directory named by ORVEL_SIGNIN_DIR.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "framework/gtk/window.h"
#include "shared-signin/src/device_lock.h"
#include "src/signin/core/signin_calls.h"
#include "tests/unit/shell/fake_window.h"

namespace orvel::shell::testing {

namespace fs = std::filesystem;
using signin::ClientSession;
using signin::NetError;
using signin::NetResult;
using signin::TokenPair;

// Header-only: the unit tier compiles only *_test.cc files.

// A sign-in directory of its own for each test, named by ORVEL_SIGNIN_DIR while it lives.
class ScratchSigninDir {
 public:
  ScratchSigninDir() {
    char pattern[] = "/tmp/orvel-signin-test-XXXXXX";
    root_ = mkdtemp(pattern);
    dir_ = root_ / "signin";
    setenv("ORVEL_SIGNIN_DIR", dir_.c_str(), 1);
  }
  ~ScratchSigninDir() {
    unsetenv("ORVEL_SIGNIN_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  const fs::path& path() const { return dir_; }
  bool lock_file_exists() const { return fs::exists(dir_ / signin::kDeviceLockFile); }

 private:
  fs::path root_;
  fs::path dir_;
};

// A store that holds at most one record text and a platform whose answers the test sets. Every
// call is noted in `calls_made` ("read", "store", "delete", "refresh <token>", "ticket <token>",
// "session <ticket>", "forget"), with whether the lock file existed at each platform call.
struct FakeSignin {
  explicit FakeSignin(fs::path lock_dir) : lock_dir(std::move(lock_dir)) {}

  fs::path lock_dir;
  std::optional<std::string> stored;
  bool read_fails = false;
  bool store_fails = false;
  bool delete_fails = false;
  NetResult<TokenPair> refresh = TokenPair{"access-1", "rotated-refresh-0001"};
  NetResult<std::string> ticket = std::string("ticket-0123456789");
  NetResult<ClientSession> session = ClientSession{"u-2", "access-2", "session-refresh-001"};
  signin::SigninResult<bool> forget = true;

  std::vector<std::string> calls_made;
  std::vector<bool> locked_during_requests;

  SigninCalls calls();

 private:
  void request(const std::string& what);
};

// A window with a label and an address that records clears and navigations; each operation can be
// made to fail as it does once the window is gone.
class RecordingWindow : public UnusedWindow {
 public:
  RecordingWindow(std::string label, std::string url)
      : UnusedWindow(std::move(label)), url_(std::move(url)) {}

  Result<std::string> url() override;
  Result<void> navigate(const std::string& url) override;
  void clear_all_browsing_data(std::function<void(Result<void>)> done) override;

  bool gone = false;         // every operation fails
  bool clear_fails = false;  // only clearing fails
  int clears = 0;
  std::vector<std::string> navigations;
  std::vector<std::string> order;  // "clear", "navigate"

 private:
  std::string url_;
};

// A stored record text that passes validation.
inline const std::string kStoredRecord =
    R"({"v":1,"user_id":"u-1","refresh_token":"stored-refresh-0001","updated_at":5})";

inline void FakeSignin::request(const std::string& what) {
  calls_made.push_back(what);
  locked_during_requests.push_back(fs::exists(lock_dir / signin::kDeviceLockFile));
}

inline SigninCalls FakeSignin::calls() {
  return SigninCalls{
      [this](
          const signin::SharedSignin&) -> signin::StoreResult<std::optional<signin::SharedRecord>> {
        calls_made.push_back("read");
        if (read_fails) return signin::StoreError{"the store failed"};
        if (!stored) return std::optional<signin::SharedRecord>();
        return signin::SharedRecord::from_stored_text(*stored);
      },
      [this](const signin::SharedSignin&, const std::string& text) -> signin::StoreResult<void> {
        calls_made.push_back("store");
        if (store_fails) return signin::StoreError{"the store failed"};
        stored = text;
        return {};
      },
      [this](const signin::SharedSignin&) -> signin::StoreResult<void> {
        calls_made.push_back("delete");
        if (delete_fails) return signin::StoreError{"the store failed"};
        stored.reset();
        return {};
      },
      [this](signin::HttpClient&, std::string_view token) {
        request("refresh " + std::string(token));
        return refresh;
      },
      [this](signin::HttpClient&, std::string_view token) {
        request("ticket " + std::string(token));
        return ticket;
      },
      [this](signin::HttpClient&, std::string_view ticket_text) {
        request("session " + std::string(ticket_text));
        return session;
      },
      [this](signin::SharedSignin&) {
        calls_made.push_back("forget");
        return forget;
      },
  };
}

inline Result<std::string> RecordingWindow::url() {
  if (gone) return Error{"window is gone"};
  return url_;
}

inline Result<void> RecordingWindow::navigate(const std::string& url) {
  if (gone) return Error{"window is gone"};
  navigations.push_back(url);
  order.push_back("navigate");
  return {};
}

inline void RecordingWindow::clear_all_browsing_data(std::function<void(Result<void>)> done) {
  if (gone) return done(Error{"window is gone"});
  ++clears;
  order.push_back("clear");
  if (clear_fails) return done(Error{"clearing browsing data failed"});
  done({});
}

}  // namespace orvel::shell::testing
