/*
 * Fixes the rules for the sign-in record that several apps share as text. from_stored_text takes
 * an object or a positional array and gives a record or nullopt, create builds one from a user id
 * and a token and stamps it with the current time, and to_json writes a compact form that
 * from_stored_text reads back. Reading is lenient about layout, key order and unknown keys, but
 * strict about the four known fields. token_chars_ok is tested on its own at the end, apart from
 * the length rules.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "shared-signin/src/shared_record.h"
#include "shared-signin/src/wall_clock.h"

namespace orvel::signin {
namespace {

const std::string kToken = "rt-0123456789abcdef";  // 19 bytes
// The base for both reading tables: the accepting one puts white space around it, the refusing one
// adds bytes before or after it or cuts its last byte.
const std::string kRecordText =
    R"({"v":1,"user_id":"u-42","refresh_token":"rt-0123456789abcdef","updated_at":1700000000000})";

struct Expected {
  std::string user_id;
  std::string refresh_token;
  // An absent updated_at reads as 0 and is no reason to refuse the record.
  std::int64_t updated_at;
};

// In the array form the position gives the meaning: v, user_id, refresh_token and an optional
// updated_at, so a fourth element of 7 is the time 7. Unknown keys may hold any JSON type, may
// repeat, and may contain names such as "v" and "user_id" without touching the record's own
// fields: the inner "v":2 of the nested row is not taken for the record's version.
TEST(SharedRecordReading, AcceptsTheFormsOtherAppsMayWrite) {
  static const struct {
    const char* what;
    std::string text;
    Expected expected;
  } cases[] = {
      {"compact form", kRecordText, {"u-42", kToken, 1700000000000}},
      {"keys in another order",
       R"({"updated_at":1700000000000,"refresh_token":"rt-0123456789abcdef","user_id":"u-42","v":1})",
       {"u-42", kToken, 1700000000000}},
      {"updated_at missing",
       R"({"v":1,"user_id":"u-42","refresh_token":"rt-0123456789abcdef"})",
       {"u-42", kToken, 0}},
      {"negative updated_at",
       R"({"v":1,"user_id":"u","refresh_token":"rt-0123456789abcdef","updated_at":-5})",
       {"u", kToken, -5}},
      {"largest updated_at",
       R"({"v":1,"user_id":"u","refresh_token":"rt-0123456789abcdef","updated_at":9223372036854775807})",
       {"u", kToken, INT64_MAX}},
      {"smallest updated_at",
       R"({"v":1,"user_id":"u","refresh_token":"rt-0123456789abcdef","updated_at":-9223372036854775808})",
       {"u", kToken, INT64_MIN}},
      {"extra key with a nested object",
       R"({"v":1,"extra":{"a":[1,{"v":2}],"user_id":null},"user_id":"u-42","refresh_token":"rt-0123456789abcdef"})",
       {"u-42", kToken, 0}},
      {"extra keys of every type",
       R"({"a":null,"b":true,"c":1.5e3,"d":"x","e":[],"f":-1,"v":1,"user_id":"u","refresh_token":"rt-0123456789abcdef"})",
       {"u", kToken, 0}},
      {"an extra key twice is skipped",
       R"({"x":1,"x":2,"v":1,"user_id":"u","refresh_token":"rt-0123456789abcdef"})",
       {"u", kToken, 0}},
      {"escaped letters in strings",
       R"({"v":1,"user_id":"\u0075","refresh_token":"rt-0123456789abcde\/"})",
       {"u", "rt-0123456789abcde/", 0}},
      {"array of three", R"([1,"u-42","rt-0123456789abcdef"])", {"u-42", kToken, 0}},
      {"array of four", R"([1,"u-42","rt-0123456789abcdef",7])", {"u-42", kToken, 7}},
      {"JSON white space around", " \t\r\n" + kRecordText + "\n", {"u-42", kToken, 1700000000000}},
      {"white space inside",
       R"({ "v" : 1 , "user_id" : "u" , "refresh_token" : "rt-0123456789abcdef" })",
       {"u", kToken, 0}},
  };
  for (const auto& c : cases) {
    const std::optional<SharedRecord> record = SharedRecord::from_stored_text(c.text);
    // Ends the test here on a refusal, since the lines below dereference the optional.
    ASSERT_TRUE(record.has_value()) << c.what;
    EXPECT_EQ(record->v(), 1) << c.what;
    EXPECT_EQ(record->user_id(), c.expected.user_id) << c.what;
    EXPECT_EQ(record->refresh_token(), c.expected.refresh_token) << c.what;
    EXPECT_EQ(record->updated_at(), c.expected.updated_at) << c.what;
  }
}

// The form of a number counts, not only its value: 1.0 and 1e0 equal 1 and are still refused as v.
// An explicit null for updated_at is refused although leaving the key out is fine. A known key
// given twice is refused even when both values agree, while a repeated unknown key is accepted.
TEST(SharedRecordReading, RefusesTextsThatBreakTheRules) {
  // Carries its own quotes, so it can be spliced into the texts below as a complete JSON string.
  // The token is a valid one of 19 bytes, so it is not what makes a row fail.
  const std::string t = "\"rt-0123456789abcdef\"";
  static const struct {
    const char* what;
    // Rows with a NUL pass an explicit length, as in std::string("\0garbage", 8). Without it the
    // string would stop at that first byte and add nothing, and the row would hold the good
    // record.
    std::string text;
  } cases[] = {
      {"empty", ""},
      {"white space only", " \n"},
      {"string", "\"x\""},
      {"number", "1"},
      {"true", "true"},
      {"null", "null"},
      {"trailing letter", kRecordText + "x"},
      {"trailing form feed", kRecordText + "\f"},
      {"trailing no-break space", kRecordText + "\xC2\xA0"},
      {"trailing NUL", kRecordText + std::string("\0", 1)},
      {"trailing NUL then garbage", kRecordText + std::string("\0garbage", 8)},
      {"two values", kRecordText + kRecordText},
      {"byte order mark", "\xEF\xBB\xBF" + kRecordText},
      {"truncated", kRecordText.substr(0, kRecordText.size() - 1)},
      {"user_id twice", R"({"v":1,"user_id":"a","user_id":"b","refresh_token":)" + t + "}"},
      {"v twice", R"({"v":1,"v":1,"user_id":"a","refresh_token":)" + t + "}"},
      {"refresh_token twice",
       R"({"v":1,"user_id":"a","refresh_token":)" + t + ",\"refresh_token\":" + t + "}"},
      {"updated_at twice",
       R"({"v":1,"user_id":"a","refresh_token":)" + t + R"(,"updated_at":1,"updated_at":1})"},
      {"v missing", R"({"user_id":"a","refresh_token":)" + t + "}"},
      {"user_id missing", R"({"v":1,"refresh_token":)" + t + "}"},
      {"refresh_token missing", R"({"v":1,"user_id":"a"})"},
      {"v as fraction", R"({"v":1.0,"user_id":"a","refresh_token":)" + t + "}"},
      {"v as exponent", R"({"v":1e0,"user_id":"a","refresh_token":)" + t + "}"},
      {"v as string", R"({"v":"1","user_id":"a","refresh_token":)" + t + "}"},
      {"v null", R"({"v":null,"user_id":"a","refresh_token":)" + t + "}"},
      {"v 256", R"({"v":256,"user_id":"a","refresh_token":)" + t + "}"},
      {"v negative", R"({"v":-1,"user_id":"a","refresh_token":)" + t + "}"},
      {"v 2", R"({"v":2,"user_id":"a","refresh_token":)" + t + "}"},
      {"v 0", R"({"v":0,"user_id":"a","refresh_token":)" + t + "}"},
      {"user_id number", R"({"v":1,"user_id":42,"refresh_token":)" + t + "}"},
      {"user_id null", R"({"v":1,"user_id":null,"refresh_token":)" + t + "}"},
      {"user_id object", R"({"v":1,"user_id":{},"refresh_token":)" + t + "}"},
      {"refresh_token array", R"({"v":1,"user_id":"a","refresh_token":[]})"},
      {"updated_at fraction",
       R"({"v":1,"user_id":"a","refresh_token":)" + t + R"(,"updated_at":1.5})"},
      {"updated_at exponent",
       R"({"v":1,"user_id":"a","refresh_token":)" + t + R"(,"updated_at":1e3})"},
      {"updated_at null",
       R"({"v":1,"user_id":"a","refresh_token":)" + t + R"(,"updated_at":null})"},
      {"updated_at string",
       R"({"v":1,"user_id":"a","refresh_token":)" + t + R"(,"updated_at":"1"})"},
      {"updated_at beyond i64",
       R"({"v":1,"user_id":"a","refresh_token":)" + t + R"(,"updated_at":9223372036854775808})"},
      {"updated_at below i64",
       R"({"v":1,"user_id":"a","refresh_token":)" + t + R"(,"updated_at":-9223372036854775809})"},
      {"array of two", R"([1,"a"])"},
      {"array of five", R"([1,"a",)" + t + ",0,0]"},
      {"empty array", "[]"},
      {"array with wrong order", "[\"a\",1," + t + "]"},
      {"array with a nested element", "[1,\"a\"," + t + ",[0]]"},
      {"array with a null updated_at", "[1,\"a\"," + t + ",null]"},
      {"user_id of 65 bytes",
       R"({"v":1,"user_id":")" + std::string(65, 'a') + R"(","refresh_token":)" + t + "}"},
      {"user_id with a dot", R"({"v":1,"user_id":"a.b","refresh_token":)" + t + "}"},
      {"user_id empty", R"({"v":1,"user_id":"","refresh_token":)" + t + "}"},
      {"token of 15 bytes", R"({"v":1,"user_id":"a","refresh_token":"012345678901234"})"},
      {"token of 4097 bytes",
       R"({"v":1,"user_id":"a","refresh_token":")" + std::string(4097, 'a') + "\"}"},
      {"token with a blank", R"({"v":1,"user_id":"a","refresh_token":"0123456789 abcdef"})"},
      {"token with an escaped quote",
       R"({"v":1,"user_id":"a","refresh_token":"0123456789\"abcdef"})"},
      {"invalid UTF-8 in an extra string",
       "{\"x\":\"\xff\",\"v\":1,\"user_id\":\"a\",\"refresh_token\":" + t + "}"},
      {"comment", "/**/" + kRecordText},
  };
  for (const auto& c : cases) {
    // The result carries no reason: nullopt stands alike for broken JSON, a wrong type and a value
    // outside its limits.
    EXPECT_FALSE(SharedRecord::from_stored_text(c.text).has_value()) << c.what;
  }
}

// The limits are inclusive: 1 to 64 bytes for the id and 16 to 4096 for the token. The table sets
// both sides of each edge against each other: 64 and 65, 15 and 16, 4096 and 4097.
TEST(SharedRecordCreate, ChecksTheUserIdThenTheToken) {
  static const struct {
    const char* what;
    std::string user_id;
    // The tokens with a blank or a NUL are 17 bytes long, so they meet the length rule and it is
    // the character rule that refuses them.
    std::string token;
    bool ok;
  } cases[] = {
      {"64-byte id, 16-byte token", std::string(64, 'a'), std::string(16, 't'), true},
      {"all id characters", "AZaz09-_", std::string(16, 't'), true},
      {"4096-byte token of every allowed character", "u",
       [] {
         // Begins with 23 characters, among them the symbols +-./=_~, and is then padded with x to
         // exactly 4096 bytes, so one row tests the alphabet and the upper limit together.
         std::string s = "ABCXYZabcxyz0189+-./=_~";
         while (s.size() < 4096) s += 'x';
         return s;
       }(),
       true},
      {"empty id", "", std::string(16, 't'), false},
      {"65-byte id", std::string(65, 'a'), std::string(16, 't'), false},
      {"id with a plus", "a+b", std::string(16, 't'), false},
      {"id with a non-ASCII letter", "\xC3\xA9", std::string(16, 't'), false},
      {"15-byte token", "u", std::string(15, 't'), false},
      {"4097-byte token", "u", std::string(4097, 't'), false},
      {"token with a blank", "u", "0123456789 abcdef", false},
      {"token with a NUL", "u", std::string("0123456789\0abcdef", 17), false},
  };
  for (const auto& c : cases) {
    // create reads the clock itself, so its stamp cannot be known in advance. It is bracketed
    // between this reading and one taken afterwards, which holds as long as the clock is not set
    // back in between.
    const auto before = now_ms();
    const std::optional<SharedRecord> record = SharedRecord::create(c.user_id, c.token);
    ASSERT_EQ(record.has_value(), c.ok) << c.what;
    // A refused row has no record to inspect, and its refusal has just been matched against `ok`.
    if (!record) continue;
    EXPECT_EQ(record->v(), 1);
    EXPECT_EQ(record->user_id(), c.user_id);
    EXPECT_EQ(record->refresh_token(), c.token);
    EXPECT_GE(record->updated_at(), before);
    EXPECT_LE(record->updated_at(), now_ms());
  }
}

TEST(SharedRecordWriting, CompactFormWithKeysInOrderAndReadsBackTheSame) {
  // The token contains a slash, which JSON permits to be escaped; the text expected below has it
  // bare.
  const std::optional<SharedRecord> record = SharedRecord::create("u-42", "a/b+c=d.e_f~g-0123");
  ASSERT_TRUE(record);
  const std::string text = record->to_json();
  // The keys come as v, user_id, refresh_token, updated_at, which is not alphabetical order. The
  // time is taken from the record because create chose it.
  EXPECT_EQ(text, R"({"v":1,"user_id":"u-42","refresh_token":"a/b+c=d.e_f~g-0123","updated_at":)" +
                      std::to_string(record->updated_at()) + "}");
  const std::optional<SharedRecord> back = SharedRecord::from_stored_text(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->v(), record->v());
  EXPECT_EQ(back->user_id(), record->user_id());
  EXPECT_EQ(back->refresh_token(), record->refresh_token());
  EXPECT_EQ(back->updated_at(), record->updated_at());
  // A read record keeps its stored time, negative ones included, when written again.
  const auto negative = SharedRecord::from_stored_text(R"([1,"u","rt-0123456789abcdef",-12])");
  ASSERT_TRUE(negative);
  // The array form was read, but the object form is written. The -12 passes through as it is,
  // neither raised to 0 nor replaced by the current time.
  EXPECT_EQ(negative->to_json(),
            R"({"v":1,"user_id":"u","refresh_token":"rt-0123456789abcdef","updated_at":-12})");
}

// Looks at characters alone, so the empty text passes; the 16-byte minimum is enforced in create
// and on reading. Quotes, backslashes and control characters are outside the alphabet, so a valid
// token needs no escaping in JSON.
TEST(TokenChars, AcceptsOnlyTheTokenAlphabet) {
  static const struct {
    std::string text;
    bool ok;
  } cases[] = {
      {"", true},      {"AZaz09+-./=_~", true}, {" ", false},
      {"a b", false},  {"a\"b", false},         {"a\\b", false},
      {"%", false},    {"\xC3\xA9", false},     {std::string("\0", 1), false},
      {"\x7f", false},
  };
  for (const auto& c : cases) EXPECT_EQ(token_chars_ok(c.text), c.ok) << c.text;
}

}  // namespace
}  // namespace orvel::signin
