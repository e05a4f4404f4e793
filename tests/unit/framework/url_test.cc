// What the rest of the system relies on from the URL parser: normalised scheme and host, default
// ports dropped, IDNA hosts in ASCII form, origins, relative resolution, and sane handling of
// whatever bytes a caller passes.
#include "framework/url/url.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace orvel::url {
namespace {

using namespace std::string_view_literals;

struct ParseCase {
  std::string_view input;
  const char* base = nullptr;  // nullptr for none
  bool ok = false;
  const char* href = "";
  const char* scheme = "";
  const char* host = "";  // the `host` getter: hostname and ":port" when there is a port
  const char* port = "";
  const char* pathname = "";
  const char* origin = "";
  bool has_host = false;
};

const ParseCase kParseCases[] = {
    // Scheme and host are lower-cased; the path keeps its case.
    {"HTTPS://App.ORVEL.test/Path"sv, nullptr, true, "https://app.orvel.test/Path", "https",
     "app.orvel.test", "", "/Path", "https://app.orvel.test", true},
    // Default ports are dropped; other ports, and another scheme's default, are kept.
    {"https://h:443/"sv, nullptr, true, "https://h/", "https", "h", "", "/", "https://h", true},
    {"http://h:80/a"sv, nullptr, true, "http://h/a", "http", "h", "", "/a", "http://h", true},
    {"http://h:443/"sv, nullptr, true, "http://h:443/", "http", "h:443", "443", "/", "http://h:443",
     true},
    {"https://h:80"sv, nullptr, true, "https://h:80/", "https", "h:80", "80", "/", "https://h:80",
     true},
    {"https://app.orvel.test:08443/x?y#z"sv, nullptr, true, "https://app.orvel.test:8443/x?y#z",
     "https", "app.orvel.test:8443", "8443", "/x", "https://app.orvel.test:8443", true},
    // IDNA hosts come out in their ASCII form.
    {"https://BÜCHER.example/"sv, nullptr, true, "https://xn--bcher-kva.example/", "https",
     "xn--bcher-kva.example", "", "/", "https://xn--bcher-kva.example", true},
    {"https://b%C3%BCcher.example/"sv, nullptr, true, "https://xn--bcher-kva.example/", "https",
     "xn--bcher-kva.example", "", "/", "https://xn--bcher-kva.example", true},
    // IP addresses in their canonical forms.
    {"http://0x7f.1/"sv, nullptr, true, "http://127.0.0.1/", "http", "127.0.0.1", "", "/",
     "http://127.0.0.1", true},
    {"http://[0:0::1]:8080/"sv, nullptr, true, "http://[::1]:8080/", "http", "[::1]:8080", "8080",
     "/", "http://[::1]:8080", true},
    // Addresses without a host, and a file address with an empty one.
    {"mailto:Someone@Example.com"sv, nullptr, true, "mailto:Someone@Example.com", "mailto", "", "",
     "Someone@Example.com", "null", false},
    {"about:blank"sv, nullptr, true, "about:blank", "about", "", "", "blank", "null", false},
    {"file:///tmp/x"sv, nullptr, true, "file:///tmp/x", "file", "", "", "/tmp/x", "null", true},
    // Relative references against a base.
    {"../b?c"sv, "https://app.orvel.test/a/x/y", true, "https://app.orvel.test/a/b?c", "https",
     "app.orvel.test", "", "/a/b", "https://app.orvel.test", true},
    {"//other.test"sv, "https://app.orvel.test/a", true, "https://other.test/", "https",
     "other.test", "", "/", "https://other.test", true},
    // Ill-formed UTF-8 is read as U+FFFD, one per maximal subpart, as a browser's decoder does.
    {"https://h/\xFF"sv, nullptr, true, "https://h/%EF%BF%BD", "https", "h", "", "/%EF%BF%BD",
     "https://h", true},
    {"https://h/\xE0\x80|\xF0\x9F\x98"sv, nullptr, true, "https://h/%EF%BF%BD%EF%BF%BD|%EF%BF%BD",
     "https", "h", "", "/%EF%BF%BD%EF%BF%BD|%EF%BF%BD", "https://h", true},
    {"https://h/a\0b"sv, nullptr, true, "https://h/a%00b", "https", "h", "", "/a%00b", "https://h",
     true},
    // Failures.
    {""sv, nullptr, false},
    {"app.orvel.test/x"sv, nullptr, false},
    {"https://"sv, nullptr, false},
    {"https://h:65536/"sv, nullptr, false},
    {"https://h:99999999999999999999999/"sv, nullptr, false},
    {"https://exa mple.test/"sv, nullptr, false},
    {"https://\xC3/"sv, nullptr, false},
    {"https://h\0/"sv, nullptr, false},
    {"http://1.2.3.256/"sv, nullptr, false},
    {"http://0x100000000/"sv, nullptr, false},
    {"http://[::1/"sv, nullptr, false},
    {"x"sv, "not a base", false},
};

TEST(Url, ParseTable) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE(::testing::Message() << "input \"" << c.input << "\"");
    std::optional<Url> url =
        c.base ? Url::parse(c.input, std::string_view(c.base)) : Url::parse(c.input);
    ASSERT_EQ(url.has_value(), c.ok) << (url ? url->href() : "");
    if (!c.ok) continue;
    EXPECT_EQ(url->href(), c.href);
    EXPECT_EQ(url->scheme(), c.scheme);
    EXPECT_EQ(url->protocol(), std::string(c.scheme) + ":");
    EXPECT_EQ(url->host(), c.host);
    EXPECT_EQ(url->port(), c.port);
    EXPECT_EQ(url->port_number().has_value(), *c.port != '\0');
    if (url->port_number()) {
      EXPECT_EQ(std::to_string(*url->port_number()), c.port);
    }
    EXPECT_EQ(url->pathname(), c.pathname);
    EXPECT_EQ(url->origin(), c.origin);
    EXPECT_EQ(url->has_host(), c.has_host);
  }
}

TEST(Url, ComponentsAndSpecialSchemes) {
  std::optional<Url> url = Url::parse("wss://u:p%40@H.test:1/a/./b/../c?q=1#f");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "wss://u:p%40@h.test:1/a/c?q=1#f");
  EXPECT_EQ(url->username(), "u");
  EXPECT_EQ(url->password(), "p%40");
  EXPECT_EQ(url->hostname(), "h.test");
  EXPECT_EQ(url->search(), "?q=1");
  EXPECT_EQ(url->hash(), "#f");
  EXPECT_TRUE(url->is_special());

  // An empty query or fragment is present in the serialization but not in the getters.
  url = Url::parse("sc://H/?#");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->href(), "sc://H/?#");
  EXPECT_EQ(url->search(), "");
  EXPECT_EQ(url->hash(), "");
  EXPECT_FALSE(url->is_special());
  EXPECT_EQ(url->hostname(), "H");  // An opaque host keeps its case.

  EXPECT_EQ(*Url::parse("https://a.test/x"), *Url::parse("HTTPS://A.test:443/x"));
}

struct AsciiCase {
  std::string_view input;
  std::optional<std::string> output;
};

TEST(Url, DomainToAscii) {
  const AsciiCase cases[] = {
      {"Example.COM"sv, "example.com"},
      {"bücher.example"sv, "xn--bcher-kva.example"},
      {"xn--a.test"sv, "xn--a.test"},  // ASCII input is only lower-cased.
      {"a\xC2\xAD"
       "b"sv,
       "ab"},                        // Soft hyphen is ignored.
      {"\xC2\xAD"sv, std::nullopt},  // ...and nothing else is left.
      {""sv, std::nullopt},
      {"a b"sv, std::nullopt},
      {"a%b"sv, std::nullopt},
      {"a\0b"sv, std::nullopt},
      {"\xFF.test"sv, std::nullopt},
      {"b\xC3"sv, std::nullopt},
      {"\xEF\xBC\x8E\xEF\xBC\x8F"sv, std::nullopt},  // Full-width "./" maps to a "/".
  };
  for (const AsciiCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "input \"" << c.input << "\"");
    EXPECT_EQ(domain_to_ascii(c.input), c.output);
  }
}

// Arbitrary bytes, weighted towards the characters that steer the parser, must never crash it,
// and whatever parses must serialize to an address that parses back to itself.
TEST(Url, ArbitraryInputParsesConsistently) {
  static constexpr std::string_view kAlphabet =
      "aZ09:/\\?#@[].%2eExX|;=& \t\x01\x7F\xC3\xBC\xFF\xE2\x80\x8D";
  static constexpr std::string_view kPrefixes[] = {
      "", "https://", "http://[", "file:", "sc:", "sc://", "file://", "//", "/"};
  std::mt19937 random(20240521);
  std::optional<Url> base = Url::parse("https://base.test/a/b?q#f");
  std::optional<Url> file_base = Url::parse("file:///C:/dir/file");
  for (int i = 0; i < 20000; ++i) {
    std::string input(kPrefixes[random() % std::size(kPrefixes)]);
    std::size_t length = random() % 24;
    for (std::size_t j = 0; j < length; ++j) input += kAlphabet[random() % kAlphabet.size()];
    const Url* bases[] = {nullptr, &*base, &*file_base};
    std::optional<Url> url = Url::parse(input, bases[random() % 3]);
    if (!url) continue;
    std::optional<Url> again = Url::parse(url->href());
    ASSERT_TRUE(again) << "input \"" << input << "\" gave \"" << url->href() << "\"";
    EXPECT_EQ(again->href(), url->href()) << "input \"" << input << "\"";
    EXPECT_EQ(again->pathname(), url->pathname()) << "input \"" << input << "\"";
    EXPECT_EQ(again->host(), url->host()) << "input \"" << input << "\"";
  }
}

}  // namespace
}  // namespace orvel::url
