// The sign-in calls against the scripted platform server of platform_server.py, which
// run_in_namespace.sh starts on 443 in private namespaces where the platform host is 127.0.0.1.
// Each token names the server's scripted answer; the server checks every request it receives and
// logs it with its problems, which the tests read back.

#include <gtest/gtest.h>
#include <orvel/settings.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "shared-signin/src/net/platform_calls.h"

namespace orvel::signin {
namespace {

using nlohmann::json;
using Seconds = std::chrono::duration<double>;

// The requests the server has received so far.
std::vector<json> server_log() {
  std::vector<json> entries;
  const char* path = std::getenv("ORVEL_TEST_SERVER_LOG");
  if (path == nullptr) return entries;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) entries.push_back(json::parse(line));
  return entries;
}

// Expects exactly `count` requests for the case, each without a problem.
void expect_received(const std::string& name, std::size_t count = 1) {
  std::size_t found = 0;
  for (const auto& entry : server_log()) {
    if (!entry["case"].is_string() || entry["case"] != name) continue;
    ++found;
    EXPECT_EQ(entry["problems"], json::array()) << name;
  }
  EXPECT_EQ(found, count) << "requests for " << name;
}

class SigninNet : public testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("ORVEL_TEST_SERVER_LOG") == nullptr) {
      GTEST_SKIP() << "runs only under run_in_namespace.sh";
    }
  }
  HttpClient client_ = signin_http_client();
};

template <class F>
auto timed(F call) {
  const auto start = std::chrono::steady_clock::now();
  auto result = call();
  return std::make_pair(std::move(result),
                        Seconds(std::chrono::steady_clock::now() - start).count());
}

struct Expect {
  std::string token;
  std::optional<NetError> error;  // nullopt: success
};

void expect_outcome(const auto& result, const Expect& c) {
  if (c.error) {
    ASSERT_FALSE(result.ok()) << c.token;
    EXPECT_EQ(result.error(), *c.error) << c.token;
  } else {
    ASSERT_TRUE(result.ok()) << c.token;
  }
}

using CallsTest = SigninNet;

TEST_F(CallsTest, RefreshSession) {
  const Expect cases[] = {
      {"refresh-ok", std::nullopt},
      {" quote\"back\\slash \xC3\xA9 ", std::nullopt},  // sent exactly as given
      {"refresh-204", NetError::BadReply},
      {"refresh-not-json", NetError::BadReply},
      {"refresh-array", NetError::BadReply},
      {"refresh-missing", NetError::BadReply},
      // These four send an unfinished body that the client must not wait for.
      {"refresh-401", NetError::Rejected},
      {"refresh-403", NetError::Rejected},
      {"refresh-404", NetError::Unavailable},
      {"refresh-500", NetError::Unavailable},
  };
  for (const auto& c : cases) {
    const auto [result, seconds] = timed([&] { return refresh_session(client_, c.token); });
    expect_outcome(result, c);
    if (result.ok()) {
      EXPECT_EQ(result->token, "access-1");
      EXPECT_EQ(result->refresh_token, "rotated-1");
    }
    EXPECT_LT(seconds, 4.0) << c.token << " waited for a body it must not read";
    expect_received(c.token);
  }
}

TEST_F(CallsTest, MintTicketCarriesTheBearerToken) {
  const Expect cases[] = {
      {"ticket-16", std::nullopt},           {"ticket\twith-tab", std::nullopt},
      {"ticket-15", NetError::BadReply},     {"ticket-401", NetError::Rejected},
      {"ticket-502", NetError::Unavailable},
  };
  for (const auto& c : cases) {
    const auto result = mint_ticket(client_, c.token);
    expect_outcome(result, c);
    if (result.ok()) {
      EXPECT_EQ(result.value(), "0123456789abcdef");
    }
    expect_received(c.token);
  }
}

TEST_F(CallsTest, AnAccessTokenThatCannotFormAHeaderIsNeverSent) {
  const std::size_t before = server_log().size();
  const std::string tokens[] = {"ticket-16\r\nX-Injected: 1", "ticket-16\n", "a\x7F",
                                std::string("ticket-16\0", 10), "\x01"};
  for (const std::string& token : tokens) {
    const auto result = mint_ticket(client_, token);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), NetError::Unavailable);
  }
  EXPECT_EQ(server_log().size(), before);
}

TEST_F(CallsTest, OpenClientSession) {
  const Expect cases[] = {
      {"session-ok-ticket", std::nullopt},
      {"session-id-number", NetError::BadReply},
      {"session-id-empty", NetError::BadReply},
      {"session-403", NetError::Rejected},
  };
  for (const auto& c : cases) {
    const auto result = open_client_session(client_, c.token);
    expect_outcome(result, c);
    if (result.ok()) {
      EXPECT_EQ(result->user_id, "u-1");
      EXPECT_EQ(result->token, "access-2");
      EXPECT_EQ(result->refresh_token, "rotated-2");
    }
    expect_received(c.token);
  }
}

TEST_F(CallsTest, LogoutSendsOneRequestAndReadsNothing) {
  for (const char* token : {"logout-ok", "logout-500"}) {
    const auto [done, seconds] = timed([&] {
      logout_everywhere(client_, token);
      return true;
    });
    EXPECT_LT(seconds, 4.0) << token << " waited for a body it must not read";
    expect_received(token);
  }
}

TEST_F(CallsTest, SuccessiveCallsOnOneClient) {
  const auto pair = refresh_session(client_, "refresh-ok");
  ASSERT_TRUE(pair.ok());
  const auto ticket = mint_ticket(client_, pair->token);
  ASSERT_TRUE(ticket.ok());
  const auto session = open_client_session(client_, ticket.value());
  ASSERT_TRUE(session.ok());
  EXPECT_EQ(session->user_id, "u-1");
  EXPECT_EQ(session->refresh_token, "rotated-2");
  expect_received("access-1");
  expect_received("flow-ticket-000001");
}

TEST_F(CallsTest, TheFallBackClientSendsNoUserAgent) {
  auto fallback = HttpClient::build(fallback_client_settings());
  ASSERT_TRUE(fallback.has_value());
  const auto result = refresh_session(*fallback, "refresh-ok-fallback");
  EXPECT_TRUE(result.ok());
  expect_received("refresh-ok-fallback");
}

TEST_F(CallsTest, AnUntrustedCertificateOrAClosedPortIsUnavailable) {
  const std::string host = std::string(settings::kPlatformOrigin);
  const std::string urls[] = {host + ":8443/api/auth/refresh", host + ":9/api/auth/refresh"};
  for (const std::string& url : urls) {
    const auto [reply, seconds] = timed([&] {
      return client_.post({url, R"({"refreshToken":"refresh-ok"})", std::nullopt});
    });
    EXPECT_FALSE(reply.has_value()) << url;
    EXPECT_LT(seconds, 4.0) << url;
  }
}

// The slow cases run side by side; each bound is the deadline it shows, with room for a loaded
// machine. The header deadline counts from the start of the request, the body deadline from the
// end of the headers.
TEST_F(CallsTest, DeadlinesForHeadersAndBody) {
  auto refresh = [](std::string token) {
    return std::async(std::launch::async, [token] {
      HttpClient client = signin_http_client();
      return timed([&] { return refresh_session(client, token); });
    });
  };
  auto body_stalls = refresh("refresh-stall-body");
  auto late_then_stalls = refresh("refresh-late-headers-stall-body");
  auto late_then_slow = refresh("refresh-late-headers-slow-body");
  auto no_headers = refresh("refresh-no-headers");
  auto logout = std::async(std::launch::async, [] {
    HttpClient client = signin_http_client();
    return timed([&] {
      logout_everywhere(client, "logout-no-headers");
      return true;
    });
  });

  const auto [stalled, stalled_s] = body_stalls.get();
  EXPECT_EQ(stalled.error(), NetError::BadReply);
  EXPECT_GT(stalled_s, 7.5);
  EXPECT_LT(stalled_s, 11.0);

  const auto [late_stalled, late_stalled_s] = late_then_stalls.get();
  EXPECT_EQ(late_stalled.error(), NetError::BadReply);
  EXPECT_GT(late_stalled_s, 12.5);  // 5 s to the headers, then the body's own 8 s
  EXPECT_LT(late_stalled_s, 16.0);

  const auto [slow, slow_s] = late_then_slow.get();
  ASSERT_TRUE(slow.ok()) << "a body that completes within its own deadline";
  EXPECT_EQ(slow->token, "access-1");
  EXPECT_GT(slow_s, 9.5);  // longer than 8 s in all

  const auto [silent, silent_s] = no_headers.get();
  EXPECT_EQ(silent.error(), NetError::Unavailable);
  EXPECT_GT(silent_s, 7.5);
  EXPECT_LT(silent_s, 11.0);

  const auto [done, logout_s] = logout.get();
  EXPECT_GT(logout_s, 7.5);
  EXPECT_LT(logout_s, 11.0);

  for (const char* token :
       {"refresh-stall-body", "refresh-late-headers-stall-body", "refresh-late-headers-slow-body",
        "refresh-no-headers", "logout-no-headers"}) {
    expect_received(token);
  }
}

using UnreachableTest = SigninNet;

// The platform's port accepts no connection, or (silent-dns modes) its name is left to name
// servers that never answer: every call gives up at the 4 s connect time-out, which covers the
// name lookup. libcurl's resolver thread may run on for the resolver's own 10 s or 30 s; the call
// must not wait for it.
TEST_F(UnreachableTest, ConnectionsAreAbandonedAfterFourSeconds) {
  auto run = [](auto call) {
    return std::async(std::launch::async, [call] {
      HttpClient client = signin_http_client();
      return timed([&] { return call(client); });
    });
  };
  // nullopt: the call reports nothing (logout), so only its duration is checked.
  using Outcome = std::optional<NetError>;
  auto refresh =
      run([](HttpClient& c) { return Outcome(refresh_session(c, "refresh-ok").error()); });
  auto ticket = run([](HttpClient& c) { return Outcome(mint_ticket(c, "ticket-16").error()); });
  auto session =
      run([](HttpClient& c) { return Outcome(open_client_session(c, "ticket").error()); });
  auto logout = run([](HttpClient& c) {
    logout_everywhere(c, "logout-ok");
    return Outcome();
  });
  for (auto* call : {&refresh, &ticket, &session}) {
    const auto [error, seconds] = call->get();
    EXPECT_EQ(error, NetError::Unavailable);
    EXPECT_GT(seconds, 3.8);
    EXPECT_LT(seconds, 6.0);
  }
  const auto [nothing, logout_seconds] = logout.get();
  EXPECT_GT(logout_seconds, 3.8);
  EXPECT_LT(logout_seconds, 6.0);

  const std::string mode = std::getenv("ORVEL_TEST_MODE") ? std::getenv("ORVEL_TEST_MODE") : "";
  if (mode.starts_with("silent-dns-")) {
    // The lookups did reach the silent servers: the stall, not a quick failure, was bounded.
    EXPECT_GT(server_log().size(), 0u);
  }
}

}  // namespace
}  // namespace orvel::signin
