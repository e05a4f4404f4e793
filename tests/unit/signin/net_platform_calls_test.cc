/*
 * Pins down both ends of the sign-in calls to the platform: the JSON text that goes out, and the
 * way a reply turns into a value or a NetError. A reply passes through two stages. json_reply_from
 * judges the status and the body and gives a JSON value, then token_pair_from, ticket_from or
 * client_session_from takes typed fields out of that value. These parts run on literal input, so
 * no server is needed. The last two tests cover the client's settings and what a call gives when
 * its HttpClient cannot be used.
 */
#include "shared-signin/src/net/platform_calls.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace orvel::signin {
namespace {

using nlohmann::json;

// The expected strings are exact, so an added blank or a changed key order fails. Byte order is
// what puts "everywhere" before "refreshToken" in the logout body.
TEST(RequestBodies, AreCompactWithKeysInByteOrder) {
  EXPECT_EQ(refresh_body("r-1"), R"({"refreshToken":"r-1"})");
  EXPECT_EQ(ticket_body(), R"({"panel":"yolu-desktop"})");
  EXPECT_EQ(client_session_body("t-1"), R"({"ticket":"t-1"})");
  EXPECT_EQ(logout_body("r-1"), R"({"everywhere":true,"refreshToken":"r-1"})");
  // Tokens go out exactly as given: blanks kept, JSON escapes only where JSON needs them, UTF-8
  // raw.
  EXPECT_EQ(refresh_body(" a\"b\\c\n\xC3\xA9 "), "{\"refreshToken\":\" a\\\"b\\\\c\\n\xC3\xA9 \"}");
  // The builder sets no lower limit on the token: an empty one still gives a body, not nullopt.
  EXPECT_EQ(refresh_body(""), R"({"refreshToken":""})");
}

// Three ways to break UTF-8: 0xFF, which occurs in no sequence, 0xC3 with its second byte cut off,
// and 0x80, a continuation byte with no lead byte. The builders answer nullopt instead of sending
// a changed token.
TEST(RequestBodies, TextThatIsNotUtf8CannotBeFormed) {
  EXPECT_EQ(refresh_body("\xFF"), std::nullopt);
  EXPECT_EQ(client_session_body("abc\xC3"), std::nullopt);
  EXPECT_EQ(logout_body("\x80"), std::nullopt);
}

TEST(HeaderValue, RejectsControlCharactersOtherThanTabAndDel) {
  const struct {
    // A std::string rather than a C string, because the row with "a\0b" has to carry its length of
    // 3. Read as a C string it would end after "a" and count as safe.
    std::string value;
    bool safe;
  } cases[] = {
      {"", true},
      {"abc.DEF-123_~+/=", true},
      {"a\tb", true},
      {"a b", true},
      {"\xC3\xA9\x80\xFF", true},  // bytes above DEL are left to the server
      {"a\rb", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"\x01", false},
      {"\x1F", false},
      {"a\x7F", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_header_value_safe(c.value), c.safe) << c.value;
}

// The reply mapping of status and body. `body` nullopt means the body could not be read in time.
TEST(JsonReply, MapsStatusAndBody) {
  const struct {
    // Statuses 200 to 299 go on to the body; 401 and 403 become Rejected, and the other statuses
    // here Unavailable. 199 and 300 mark the edges of the range. Inside it an empty, unreadable or
    // malformed body is BadReply, so 204 with no body counts as a failure too.
    long status;
    std::optional<std::string> body;
    std::optional<NetError> error;  // nullopt: a JSON value
    bool body_read;
  } cases[] = {
      {200, R"({"a":1})", std::nullopt, true},
      {201, "[1,2]", std::nullopt, true},
      {299, "\"text\"", std::nullopt, true},
      {204, "", NetError::BadReply, true},
      {200, "not json", NetError::BadReply, true},
      {200, R"({"a":)", NetError::BadReply, true},
      {200, std::nullopt, NetError::BadReply, true},
      // The whole body is one JSON value; only JSON white space may stand around it.
      {200, " \t\r\n{\"a\":1}\n ", std::nullopt, true},
      {200, std::string("{\"token\":\"a\"}\0junk", 18), NetError::BadReply, true},
      {200, std::string("{\"a\":1}\n\0", 9), NetError::BadReply, true},
      {200, R"({"a":1}{"b":2})", NetError::BadReply, true},
      {200, "[1] [2]", NetError::BadReply, true},
      {200, R"({"a":1} x)", NetError::BadReply, true},
      // A byte-order mark is not JSON white space, and the platform never sends one.
      {200, "\xEF\xBB\xBF{\"a\":1}", NetError::BadReply, true},
      {200, "\xC2\xA0{\"a\":1}", NetError::BadReply, true},
      {401, R"({"a":1})", NetError::Rejected, false},
      {403, "<html>", NetError::Rejected, false},
      {404, R"({"a":1})", NetError::Unavailable, false},
      {500, "", NetError::Unavailable, false},
      {302, "", NetError::Unavailable, false},
      {199, "{}", NetError::Unavailable, false},
      {300, "{}", NetError::Unavailable, false},
      {0, "{}", NetError::Unavailable, false},
  };
  for (const auto& c : cases) {
    bool read = false;
    // The body is passed as a callable, so it is fetched on demand, and the flag records whether
    // that happened. A 401 must be settled without reading, even though its body here is good
    // JSON.
    const auto result = json_reply_from(c.status, [&] {
      read = true;
      return c.body;
    });
    SCOPED_TRACE(testing::Message() << c.status << " " << c.body.value_or("<unread>"));
    EXPECT_EQ(read, c.body_read);
    if (c.error) {
      // Guards the access to the error below. A failed ASSERT ends the whole test, so the rows
      // after it are not run.
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), *c.error);
    } else {
      ASSERT_TRUE(result.ok());
      // Compares parsed values, so white space around the body makes no difference. A row that
      // expects a value must have a body, or this dereference is undefined.
      EXPECT_EQ(result.value(), json::parse(*c.body));
    }
  }
}

// Both fields must be present as strings in an object, and unknown keys such as "extra" are
// ignored. An array that holds a good pair is still refused.
TEST(ReplyFields, TokenPair) {
  const auto good = token_pair_from(json::parse(R"({"token":"a","refreshToken":"r","extra":[1]})"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->token, "a");
  EXPECT_EQ(good->refresh_token, "r");
  const auto empty = token_pair_from(json::parse(R"({"token":"","refreshToken":""})"));
  ASSERT_TRUE(empty.ok());  // no length rule applies here
  for (const char* bad :
       {R"({"token":"a"})", R"({"refreshToken":"r"})", R"({"token":1,"refreshToken":"r"})",
        R"({"token":"a","refreshToken":null})", R"([{"token":"a","refreshToken":"r"}])",
        R"("token")", "null"}) {
    const auto result = token_pair_from(json::parse(bad));
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.error(), NetError::BadReply) << bad;
  }
}

TEST(ReplyFields, TicketOfAtLeastSixteenBytes) {
  const auto sixteen = ticket_from(json::parse(R"({"ticket":"0123456789abcdef"})"));
  ASSERT_TRUE(sixteen.ok());
  EXPECT_EQ(sixteen.value(), "0123456789abcdef");
  // Eight two-byte characters are sixteen bytes.
  const std::string wide = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";
  // A check that counted characters would see 8 here and refuse the ticket.
  EXPECT_TRUE(ticket_from(json{{"ticket", wide}}).ok());
  // The first text is 15 bytes, one short. The number has 19 digits but is not a string, so its
  // length does not help it.
  for (const char* bad :
       {R"({"ticket":"0123456789abcde"})", R"({"ticket":""})", R"({"ticket":1234567890123456789})",
        R"({"other":"0123456789abcdef"})", R"(["0123456789abcdef"])"}) {
    const auto result = ticket_from(json::parse(bad));
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.error(), NetError::BadReply) << bad;
  }
}

// The user id sits one level down, so "user" must itself be an object with a non-empty string
// "id"; the number 42 is not turned into text. "name" and "more" are ignored.
TEST(ReplyFields, ClientSession) {
  const auto good = client_session_from(
      json::parse(R"({"user":{"id":"u-1","name":"x"},"token":"a","refreshToken":"r","more":1})"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(good->user_id, "u-1");
  EXPECT_EQ(good->token, "a");
  EXPECT_EQ(good->refresh_token, "r");
  for (const char* bad : {
           R"({"user":{"id":42},"token":"a","refreshToken":"r"})",
           R"({"user":{"id":""},"token":"a","refreshToken":"r"})",
           R"({"user":{},"token":"a","refreshToken":"r"})",
           R"({"user":"u-1","token":"a","refreshToken":"r"})",
           R"({"user":["u-1"],"token":"a","refreshToken":"r"})",
           R"({"token":"a","refreshToken":"r"})",
           R"({"user":{"id":"u-1"},"refreshToken":"r"})",
           R"({"user":{"id":"u-1"},"token":"a"})",
           R"({"user":{"id":"u-1"},"token":"a","refreshToken":7})",
           "[]",
       }) {
    const auto result = client_session_from(json::parse(bad));
    ASSERT_FALSE(result.ok()) << bad;
    EXPECT_EQ(result.error(), NetError::BadReply) << bad;
  }
}

TEST(HttpClientSettings, ConfiguredAndFallBack) {
  using std::chrono::milliseconds;
  const auto configured = signin_client_settings();
  EXPECT_EQ(configured.connect_timeout, milliseconds(4000));
  EXPECT_EQ(configured.header_timeout, milliseconds(8000));
  EXPECT_EQ(configured.body_timeout, milliseconds(8000));
  EXPECT_EQ(configured.user_agent, "OrvelDesktop-Signin/0.1.0");
  const auto fallback = fallback_client_settings();
  EXPECT_EQ(fallback.connect_timeout, milliseconds(0));
  EXPECT_EQ(fallback.header_timeout, milliseconds(30000));
  EXPECT_EQ(fallback.body_timeout, milliseconds(30000));
  EXPECT_EQ(fallback.user_agent, "");
  // The fallback has an empty agent, so this tells the two groups of settings apart for the client
  // that signin_http_client() hands out.
  EXPECT_EQ(signin_http_client().settings().user_agent, "OrvelDesktop-Signin/0.1.0");
}

TEST(HttpClient, AnUnusableClientFailsEveryCallAsUnavailable) {
  HttpClient client;
  // Ends the test before the calls below are made, should a default-built client be usable.
  ASSERT_FALSE(client.usable());
  // A 404 or 500 reply maps to the same error, so a caller cannot tell from it that the client
  // itself was unusable.
  EXPECT_EQ(refresh_session(client, "r").error(), NetError::Unavailable);
  EXPECT_EQ(mint_ticket(client, "a").error(), NetError::Unavailable);
  EXPECT_EQ(open_client_session(client, "t").error(), NetError::Unavailable);
}

}  // namespace
}  // namespace orvel::signin
