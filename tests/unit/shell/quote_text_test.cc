#include "src/main/core/quote_text.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::shell {
namespace {

using namespace std::string_literals;

TEST(QuoteText, EscapesExactlyTheListedCharacters) {
  struct Case {
    std::string value;
    std::string quoted;
  } cases[] = {
      {"", R"("")"},
      {"https://app.orvel.test/app/analytics?a=1&b=2#f",
       R"("https://app.orvel.test/app/analytics?a=1&b=2#f")"},
      {R"(a"b\c)", R"("a\"b\\c")"},
      {"'single' `tick` ${x}", R"("'single' `tick` ${x}")"},
      {"tab\tcr\rlf\n", R"("tab\tcr\rlf\n")"},
      {"a\0b"s, R"("a\0b")"},
      // "\0" before a digit would be an octal escape.
      {"\0"s + "7", R"("\u{0}7")"},
      {"\0\0"s, R"("\0\0")"},
      // Other controls (Cc), C1 controls and DEL.
      {"\x01\x1b\x7f", R"("\u{1}\u{1b}\u{7f}")"},
      {"\xC2\x85", R"("\u{85}")"},
      // Zs other than the ASCII space, Zl and Zp.
      {"a b", R"("a b")"},
      {"\xC2\xA0\xE3\x80\x80", R"("\u{a0}\u{3000}")"},
      {"\xE2\x80\xA8\xE2\x80\xA9", R"("\u{2028}\u{2029}")"},
      // Cf: zero width space, joiner, byte order mark, right-to-left mark.
      {"\xE2\x80\x8B\xE2\x80\x8D\xEF\xBB\xBF\xE2\x80\x8F", R"("\u{200b}\u{200d}\u{feff}\u{200f}")"},
      // Grapheme_Extend: a combining acute, the zero width non-joiner (also Cf), variation
      // selector 16 after an emoji.
      {"e\xCC\x81", R"("e\u{301}")"},
      {"\xE2\x80\x8C", R"("\u{200c}")"},
      {"\xF0\x9F\x98\x80\xEF\xB8\x8F", "\"\xF0\x9F\x98\x80\\u{fe0f}\""},
      // Co and Cn: private use, an unassigned code point, noncharacters.
      {"\xEE\x80\x80", R"("\u{e000}")"},
      {"\xCD\xB8", R"("\u{378}")"},
      {"\xEF\xBF\xBE\xF4\x8F\xBF\xBF", R"("\u{fffe}\u{10ffff}")"},
      // Letters of any script are written as they are.
      {"\xD9\x81\xD8\xA7 \xC3\xA9", "\"\xD9\x81\xD8\xA7 \xC3\xA9\""},
      // Ill-formed UTF-8: one replacement character per maximal ill-formed subsequence, so the
      // script stays valid UTF-8.
      {"a\xFF"
       "b",
       "\"a\xEF\xBF\xBD"
       "b\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xC3", "\"\xEF\xBF\xBD\""},
      {"\xE2\x82"
       "x",
       "\"\xEF\xBF\xBD"
       "x\""},
      {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quote_text(c.value), c.quoted) << "value: " << c.value;
  }
}

}  // namespace
}  // namespace orvel::shell
