/*
 * Checks the text format that carries calls from a page to the framework and the replies that go
 * back. A message is peeled in layers: read_envelope takes off the origin, frame flag and mode,
 * split_calls cuts the body at byte 0x01 and takes off each id, and parse_inbound reads the key,
 * command and payload of one call. Malformed input comes back as an empty optional, a dropped part
 * or an InboundError, depending on the layer. The remaining tests cover the helpers for keys,
 * nesting, Base64, event names and encoding replies.
 */
#include "framework/ipc/message.h"

#include <gtest/gtest.h>

#include <set>

namespace orvel::framework::ipc {
namespace {

using nlohmann::json;

TEST(InvokeKey, IsLongHexAndFreshEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 16; ++i) {
    std::string key = make_invoke_key();
    // 64 hex digits stand for 32 bytes.
    ASSERT_EQ(key.size(), 64u);
    EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos);
    // insert() reports false in second when the key is already in the set, so a repeat among the
    // 16 fails here.
    EXPECT_TRUE(seen.insert(key).second);
  }
}

TEST(InvokeKey, CompareAndLog) {
  EXPECT_TRUE(keys_equal("abc", "abc"));
  EXPECT_FALSE(keys_equal("abc", "abd"));
  EXPECT_FALSE(keys_equal("abc", "abcd"));
  EXPECT_FALSE(keys_equal("", "a"));
  // A received key cannot break the log line or flood it.
  EXPECT_EQ(loggable_key("ab\ncd\\"), "ab\\x0acd\\x5c");
  EXPECT_EQ(loggable_key(std::string(200, 'k')), std::string(80, 'k') + "...");
}

TEST(Envelope, ReadsCallerAndMode) {
  // The literal is split after \x01 because a hex escape takes in every hex digit that follows;
  // "\x012" would be read as one escape, not as the separator and the id 2.
  auto calls = read_envelope("https://app.orvel.test\n1\nc\n1\nk\nc\nj{}\x01" "2\nk\nc\nj{}");
  ASSERT_TRUE(calls);
  EXPECT_EQ(calls->origin, "https://app.orvel.test");
  EXPECT_TRUE(calls->top_frame);
  EXPECT_EQ(calls->mode, Envelope::Mode::kCalls);
  EXPECT_EQ(calls->body, "1\nk\nc\nj{}\x01" "2\nk\nc\nj{}");

  auto more = read_envelope("null\n0\nw\n17");
  ASSERT_TRUE(more);
  EXPECT_EQ(more->origin, "null");
  EXPECT_FALSE(more->top_frame);
  EXPECT_EQ(more->mode, Envelope::Mode::kMoreAnswers);
  EXPECT_EQ(more->body, "17");

  // "origin\n1\nc" fails only because the mode line lacks its line break; with it, even an empty
  // body would follow a complete header. The last text has a mode other than c or w.
  for (const char* bad : {"", "just text", "origin\n1\n", "origin\n1\nc", "origin\n1\nx\nbody"}) {
    EXPECT_FALSE(read_envelope(bad)) << bad;
  }
}

TEST(SplitCalls, KeepsOrderAndLeavesOutPartsWithoutAnId) {
  // Holds six parts between the 0x01 bytes: call 1, an empty part, "no id" without a line break,
  // an id of 21 digits, call 22 with no text, and call 3. The second, third and fourth are
  // dropped.
  const std::string body = "1\nk\nc\nj{\"s\":\"\\n\"}\x01\x01no id\x01" + std::string(21, '9') +
                           "\nk\x01" "22\n\x01" "3\nk\nc\nb";
  auto parts = split_calls(body);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].id, "1");
  EXPECT_EQ(parts[0].text, "k\nc\nj{\"s\":\"\\n\"}");
  EXPECT_EQ(parts[1].id, "22");
  // A part with a valid id is kept even when nothing follows it, so its id is still available to
  // the caller.
  EXPECT_EQ(parts[1].text, "");
  EXPECT_EQ(parts[2].id, "3");
  EXPECT_EQ(parts[2].text, "k\nc\nb");
  EXPECT_TRUE(split_calls("").empty());
}

TEST(ParseInbound, ReadsJsonAndBytesCalls) {
  auto parsed = parse_inbound("k\nc\nj{\"a\":[1,\"x\"]}");
  ASSERT_TRUE(std::holds_alternative<InboundCall>(parsed));
  // Refers into parsed, so it must be used before parsed is assigned again below.
  auto& call = std::get<InboundCall>(parsed);
  EXPECT_EQ(call.command, "c");
  EXPECT_EQ(call.key, "k");
  EXPECT_EQ(std::get<json>(call.payload), json::parse(R"({"a":[1,"x"]})"));

  // The "b" is the payload kind and "AAH/" the Base64 text: the values 0, 0, 7 and 63 join into 24
  // bits, the bytes 00 01 ff.
  parsed = parse_inbound("k\nplugin:app|version\nbAAH/");
  ASSERT_TRUE(std::holds_alternative<InboundCall>(parsed));
  auto& bytes_call = std::get<InboundCall>(parsed);
  EXPECT_EQ(bytes_call.command, "plugin:app|version");
  // The extra parentheses are needed because the preprocessor would otherwise split the braced
  // list into separate macro arguments at its commas.
  EXPECT_EQ(std::get<Bytes>(bytes_call.payload), (Bytes{0x00, 0x01, 0xff}));

  // The arguments' text may hold newlines of its own.
  parsed = parse_inbound("k\nc\nj{\"s\":\n\"a\\nb\"}");
  ASSERT_TRUE(std::holds_alternative<InboundCall>(parsed));
  EXPECT_EQ(std::get<json>(std::get<InboundCall>(parsed).payload), (json{{"s", "a\nb"}}));
}

TEST(ParseInbound, RefusesMalformedMessages) {
  // One bracket more than the limit on each side, so the text is valid JSON and depth is the only
  // reason to refuse it.
  const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
  struct Case {
    const char* name;
    std::string message;
    const char* text;
    // The key that the error must carry. It is known once its line has been read, even if the rest
    // is malformed. The "too large" row expects none although its text begins with a key line;
    // that message is five bytes over the limit.
    std::optional<std::string> key;
  } cases[] = {
      {"no key line", "key-without-end", "invalid IPC message", std::nullopt},
      {"no command line", "k\nc", "invalid IPC message: no command name", "k"},
      {"empty command", "k\n\nj{}", "invalid IPC message: no command name", "k"},
      {"no kind", "k\nc\n", "invalid IPC message", "k"},
      {"unknown kind", "k\nc\nx{}", "invalid IPC message", "k"},
      {"not json", "k\nc\nj{nope", "invalid IPC message", "k"},
      {"empty json", "k\nc\nj", "invalid IPC message", "k"},
      {"bad base64", "k\nc\nb@@@@", "invalid IPC message: malformed bytes payload", "k"},
      {"too deep", std::string("k\nc\nj") + deep, "IPC message nests too deeply", "k"},
      {"too large", "k\nc\nj" + std::string(kMaxMessageBytes, ' '), "IPC message too large",
       std::nullopt},
  };
  for (const Case& c : cases) {
    auto parsed = parse_inbound(c.message);
    ASSERT_TRUE(std::holds_alternative<InboundError>(parsed)) << c.name;
    EXPECT_EQ(std::get<InboundError>(parsed).text, c.text) << c.name;
    EXPECT_EQ(std::get<InboundError>(parsed).key, c.key) << c.name;
  }
}

TEST(ParseInbound, AcceptsNestingUpToTheLimit) {
  // Exactly kMaxJsonDepth levels must still pass, which together with the "too deep" row pins the
  // limit from both sides.
  std::string payload = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
  EXPECT_TRUE(std::holds_alternative<InboundCall>(parse_inbound("k\nc\nj" + payload)));
}

TEST(NestingDepth, IgnoresBracketsInStrings) {
  // The second string begins with an escaped quote; taking it for the closing quote would count
  // the brackets after it and go past 2.
  EXPECT_FALSE(nests_deeper_than(R"({"a":"[[[[[[","b":"\"[[[["})", 2));
  // The object counts as a level too: {"a":[[1]]} is three deep, {"a":[1]} is two.
  EXPECT_TRUE(nests_deeper_than(R"({"a":[[1]]})", 2));
  EXPECT_FALSE(nests_deeper_than(R"({"a":[1]})", 2));
}

TEST(Replies, EncodeResultsErrorsAndEvents) {
  // The first character tells the outcome apart: 1 before a result, 0 before an error, then the
  // JSON text.
  EXPECT_EQ(encode_resolve(json{{"a", 1}}), R"(1{"a":1})");
  EXPECT_EQ(encode_resolve(json(nullptr)), "1null");
  EXPECT_EQ(encode_reject("no \"way\""), R"(0"no \"way\"")");
  EXPECT_EQ(encode_event("orvel://update-progress", json{{"n", 2}}),
            R"({"event":"orvel://update-progress","payload":{"n":2}})");
  // A payload given as text keeps the order of its members.
  EXPECT_EQ(encode_event_text("e", R"({"z":1,"a":2})"), R"({"event":"e","payload":{"z":1,"a":2}})");
  // A result holding invalid UTF-8 is still answered, never thrown.
  EXPECT_EQ(encode_resolve(json(std::string("a\xff"))), "1\"a\xef\xbf\xbd\"");
}

TEST(Base64, DecodesWithAndWithoutPadding) {
  struct Case {
    const char* text;
    std::optional<Bytes> bytes;
  } cases[] = {
      {"", Bytes{}},
      {"TQ==", Bytes{'M'}},
      {"TQ", Bytes{'M'}},
      {"TWE=", Bytes{'M', 'a'}},
      {"TWFu", Bytes{'M', 'a', 'n'}},
      {"+/8=", Bytes{0xfb, 0xff}},
      {"T", std::nullopt},
      {"TW-u", std::nullopt},
      {"TW u", std::nullopt},
  };
  // Empty text decodes to an empty value, not to a refusal. A lone "T" carries only 6 bits, too
  // few for a byte, and "-" belongs to the URL-safe alphabet, which is not accepted. "+/8=" holds
  // the values 62, 63 and 60, giving fb ff.
  for (const Case& c : cases) EXPECT_EQ(decode_base64(c.text), c.bytes) << c.text;
}

TEST(EventNames, FollowTheFrameworkRule) {
  for (const char* ok : {"orvel://update-progress", "a", "A_b-c/d:e9"}) {
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  }
  // Dots, spaces, line breaks, "*" and non-ASCII letters are refused, and an empty name is too.
  for (const char* bad : {"", "a b", "a.b", "ä", "a\n", "a*"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace orvel::framework::ipc
