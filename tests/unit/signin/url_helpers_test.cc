#include "shared-signin/src/url/url_helpers.h"

#include <gtest/gtest.h>
#include <orvel/settings.h>

#include <string>

namespace orvel::signin {
namespace {

struct TextCase {
  std::string in;
  std::string out;
};

TEST(PctEncode, EncodesEveryByteOutsideTheUnreservedSet) {
  const TextCase cases[] = {
      {"", ""},
      {"AZaz09-._~", "AZaz09-._~"},
      {"/app/analytics?standalone=1&sv=1.0.2.15",
       "%2Fapp%2Fanalytics%3Fstandalone%3D1%26sv%3D1.0.2.15"},
      {" ", "%20"},
      {"\xC3\xA9", "%C3%A9"},  // é, byte by byte
      {"+%!*'()", "%2B%25%21%2A%27%28%29"},
      {std::string("a\0b", 3), "a%00b"},
      {"\x7F\xFF", "%7F%FF"},
  };
  for (const auto& c : cases) EXPECT_EQ(pct_encode(c.in), c.out) << c.in;
}

TEST(NextPath, KeepsThePathPartWithOneLeadingSlash) {
  const std::string origin = settings::kPlatformOrigin;
  const TextCase cases[] = {
      {origin + "/app/analytics?standalone=1&sv=1.0.2.15",
       "/app/analytics?standalone=1&sv=1.0.2.15"},
      {"s://h", "/"},
      {"s://h?x=1", "/?x=1"},
      {"s://h#top", "/#top"},
      {"s://h//x/y", "/x/y"},
      {"s://h///x", "/x"},
      {"s://h/a?u=s://k/b", "/a?u=s://k/b"},
      {"  /app/x \t\n", "/app/x"},
      {"app/x", "/x"},
      {"//h/x", "/h/x"},
      {"", "/"},
      // Unicode white space (no-break space, ideographic space, line separator) is trimmed too.
      {"\xC2\xA0/app/x\xE3\x80\x80\xE2\x80\xA8", "/app/x"},
      // Only white space, or only slashes.
      {" \t ", "/"},
      {"///", "/"},
      {"s://", "/"},
      // A character that is not white space at an end stays, malformed bytes included.
      {"s://h/\xC3\xA9", "/\xC3\xA9"},
      {"s://h/x\xC2", "/x\xC2"},
      // Overlong forms and encoded surrogates are malformed, never white space: an overlong
      // blank (C0 A0), line feed (E0 80 8A) or no-break space (E0 82 A0) stays.
      {"s://h/x\xC0\xA0", "/x\xC0\xA0"},
      {"s://h/x\xE0\x80\x8A", "/x\xE0\x80\x8A"},
      {"\xE0\x82\xA0/x\xE0\x82\xA0", "/x\xE0\x82\xA0"},
  };
  for (const auto& c : cases) EXPECT_EQ(next_path(c.in), c.out) << c.in;
}

TEST(SessionUrl, EncodesTicketAndPathAfterTheOrigin) {
  const std::string origin = settings::kPlatformOrigin;
  EXPECT_EQ(session_url("abc+/=DEF0123456", "/app/analytics?standalone=1&sv=1.0.2.15"),
            origin +
                "/api/sso/session?ticket=abc%2B%2F%3DDEF0123456"
                "&next=%2Fapp%2Fanalytics%3Fstandalone%3D1%26sv%3D1.0.2.15");
  EXPECT_EQ(session_url("", "/"), origin + "/api/sso/session?ticket=&next=%2F");
}

}  // namespace
}  // namespace orvel::signin
