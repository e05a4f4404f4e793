/*
 * Checks the glob patterns that are matched against labels. Glob::compile either returns a
 * compiled pattern or nothing when the text is malformed, and matches() then tests a whole label,
 * never just a part of it. The tables cover wildcards, sets and odd bytes, and a last test checks
 * what copies of a Glob share.
 */
#include "framework/pattern/glob.h"

#include <gtest/gtest.h>

namespace orvel::pattern {
namespace {

struct GlobCase {
  const char* pattern;
  const char* label;
  bool matches;
};

// A "*" must be able to take more than the shortest run: for "*-end" against "x-end-end" it has to
// cover "x-end", because stopping at the first "-end" leaves text over. "a*b*c" fails on "abcb"
// since a "b" remains after the only "c".
TEST(Glob, MatchesWholeLabelCaseSensitively) {
  static const GlobCase cases[] = {
      // Plain text matches itself and nothing else.
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "Main", false},
      {"main", "xmain", false},
      {"main", "", false},
      {"", "", true},
      {"", "a", false},
      // "*": any run, none included, "/" included.
      {"orvel-battle-*", "orvel-battle-", true},
      {"orvel-battle-*", "orvel-battle-7", true},
      {"orvel-battle-*", "orvel-battle-a-b", true},
      {"orvel-battle-*", "orvel-battle", false},
      {"orvel-battle-*", "ORVEL-BATTLE-7", false},
      {"private-*", "private-a/b", true},
      {"private-*", "xprivate-1", false},
      {"*", "", true},
      {"*", "anything/at all", true},
      {"a*b*c", "abc", true},
      {"a*b*c", "aXbYc", true},
      {"a*b*c", "abcb", false},
      {"a*b*c", "abbbcc", true},
      {"*-end", "x-end-end", true},
      {"*-end", "x-en", false},
      {"**", "x", true},
      // "?": exactly one character, a whole UTF-8 code point.
      {"?", "a", true},
      {"?", "", false},
      {"?", "ab", false},
      {"p?", "p\xC3\xA9", true},  // "pé"
      {"a?c*", "abcdef", true},
      // Sets, ranges and negation.
      {"[abc]", "b", true},
      {"[abc]", "d", false},
      {"[!abc]", "d", true},
      {"[!abc]", "a", false},
      {"[!abc]", "", false},
      {"w[0-9]", "w7", true},
      {"w[0-9]", "wx", false},
      {"[a-]", "-", true},
      {"[-a]", "-", true},
      {"[]]", "]", true},
      {"[!]]", "]", false},
      {"[!]]", "x", true},
      {"[*?]", "*", true},
      {"[*?]", "x", false},
      {"[\xC3\xA9]", "\xC3\xA9", true},
      {"[!\xC3\xA9]x", "\xC3\xA9x", false},
      // No escapes: a backslash is an ordinary character.
      {"a\\*", "a\\bc", true},
      {"a\\*", "a*", false},
      // Invalid UTF-8 bytes count as one character each and only equal themselves.
      {"?", "\xFF", true},
      {"\xFF", "\xFE", false},
  };
  for (const GlobCase& c : cases) {
    const auto glob = Glob::compile(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.label), c.matches) << c.pattern << " vs " << c.label;
    // text() must give back the pattern exactly as written, not a rewritten form.
    EXPECT_EQ(glob->text(), c.pattern);
  }
}

TEST(Glob, MalformedPatternsDoNotCompile) {
  // A "]" directly after "[" is a member of the set, so "[]" is still unclosed, while "[]]" above
  // is a set holding "]". "x[z-a]" fails because its range runs backwards.
  for (const char* pattern : {"[", "[abc", "a[!", "[]", "x[z-a]", "private-[0-9"}) {
    EXPECT_FALSE(Glob::compile(pattern)) << pattern;
  }
}

TEST(Glob, CopiesShareTheCompiledForm) {
  const auto glob = Glob::compile("private-*");
  ASSERT_TRUE(glob);
  const Glob copy = *glob;
  // Compares addresses, not contents: equal text in two separate strings would fail, so the copy
  // must refer to the same stored pattern.
  EXPECT_EQ(&copy.text(), &glob->text());
  EXPECT_TRUE(copy.matches("private-x"));
}

}  // namespace
}  // namespace orvel::pattern
