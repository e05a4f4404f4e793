#include "framework/pattern/url_pattern.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

namespace orvel::pattern {
namespace {

struct MatchCase {
  const char* address;
  bool matches;
};

void expect_matches(const char* pattern_text, std::initializer_list<MatchCase> cases) {
  const auto pattern = UrlPattern::compile(pattern_text);
  ASSERT_TRUE(pattern) << pattern_text << ": " << pattern.error();
  EXPECT_EQ(pattern->text(), pattern_text);
  for (const MatchCase& c : cases) {
    EXPECT_EQ(pattern->matches(std::string_view(c.address)), c.matches)
        << pattern_text << " vs " << c.address;
  }
}

// The three origin patterns of the access list, with the test build's hosts.
TEST(UrlPatternOrigins, NamedHostFixesSchemeAndHostOnly) {
  expect_matches("https://app.orvel.test", {
      {"https://app.orvel.test", true},
      {"https://app.orvel.test/", true},
      {"https://app.orvel.test/app/analytics?standalone=1#top", true},
      {"https://app.orvel.test:8443/", true},   // port free
      {"https://app.orvel.test:443/", true},    // default port, parsed as ""
      {"https://user:pw@app.orvel.test/", true},
      {"https://APP.Orvel.TEST/", true},        // the parser lower-cases the host
      {"http://app.orvel.test/", false},
      {"wss://app.orvel.test/", false},
      {"https://app.orvel.test.evil.test/", false},
      {"https://xapp.orvel.test/", false},
      {"https://hub.orvel.test/", false},
      {"https://orvel.test/", false},
      {"not a url", false},
      {"", false},
  });
}

TEST(UrlPatternOrigins, SubdomainWildcardSpansDotsButNeedsOne) {
  expect_matches("https://*.orvel.test", {
      {"https://app.orvel.test/", true},
      {"https://hub.orvel.test/x", true},
      {"https://a.b.orvel.test/", true},
      {"https://a.b.orvel.test:1/p?q#f", true},
      {"https://orvel.test/", false},           // the bare domain
      {"https://evilorvel.test/", false},       // merely contains the domain
      {"https://orvel.test.evil.test/", false},
      {"https://app.orvel.testx/", false},
      {"http://app.orvel.test/", false},
      {"https://app.orvel.test./", false},      // a trailing dot is another host text
  });
}

TEST(UrlPatternOrigins, AccessListDefaultsForMissingComponents) {
  const auto pattern = UrlPattern::compile("https://app.orvel.test");
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->component_pattern(UrlComponent::kProtocol), "https");
  EXPECT_EQ(pattern->component_pattern(UrlComponent::kHostname), "app.orvel.test");
  for (UrlComponent c : {UrlComponent::kUsername, UrlComponent::kPassword, UrlComponent::kPort,
                         UrlComponent::kPathname, UrlComponent::kSearch, UrlComponent::kHash}) {
    EXPECT_EQ(pattern->component_pattern(c), "*") << static_cast<int>(c);
  }
  // An empty search or hash and a pathname of "/" are free as well; a given port stays fixed,
  // and the scheme's default port is the empty port.
  const auto explicit_parts = UrlPattern::compile("https://app.orvel.test:443/?#");
  ASSERT_TRUE(explicit_parts) << explicit_parts.error();
  EXPECT_EQ(explicit_parts->component_pattern(UrlComponent::kPort), "");
  EXPECT_EQ(explicit_parts->component_pattern(UrlComponent::kPathname), "*");
  EXPECT_EQ(explicit_parts->component_pattern(UrlComponent::kSearch), "*");
  EXPECT_EQ(explicit_parts->component_pattern(UrlComponent::kHash), "*");
  EXPECT_TRUE(explicit_parts->matches(std::string_view("https://app.orvel.test/a?b#c")));
  EXPECT_FALSE(explicit_parts->matches(std::string_view("https://app.orvel.test:8443/")));
}

TEST(UrlPatternSyntax, LiteralTextIsCanonicalised) {
  const struct {
    const char* pattern;
    UrlComponent component;
    const char* expected;
  } cases[] = {
      {"HTTPS://App.Orvel.TEST", UrlComponent::kProtocol, "https"},
      {"HTTPS://App.Orvel.TEST", UrlComponent::kHostname, "app.orvel.test"},
      {"https://caf\xC3\xA9.test", UrlComponent::kHostname, "xn--caf-dma.test"},
      {"https://*.ORVEL.test", UrlComponent::kHostname, "*.orvel.test"},
      {"https://h/a b/../c", UrlComponent::kPathname, "/c"},
      {"https://h/p*", UrlComponent::kPathname, "/p*"},
      {"https://h/*", UrlComponent::kPathname, "/*"},
      {"https://h:08080", UrlComponent::kPort, "8080"},
      {"https://h/?a b", UrlComponent::kSearch, "a%20b"},
      {"https://h/#a b", UrlComponent::kHash, "a%20b"},
      {"https://a b@h", UrlComponent::kUsername, "a%20b"},
      {"https://a\\:b@h", UrlComponent::kPassword, "b"},  // an escaped ":" still separates
      {"https://h/\\(x\\)", UrlComponent::kPathname, "/\\(x\\)"},
  };
  for (const auto& c : cases) {
    const auto pattern = UrlPattern::compile(c.pattern);
    ASSERT_TRUE(pattern) << c.pattern << ": " << pattern.error();
    EXPECT_EQ(pattern->component_pattern(c.component), c.expected) << c.pattern;
  }
}

TEST(UrlPatternSyntax, UnsupportedOrInvalidSyntaxIsACompileError) {
  for (const char* text : {
           "https://:sub.orvel.test",        // named group
           "https://(sub.)?orvel.test",      // regexp group
           "https://{sub.}?orvel.test",      // group with modifier
           "https://app.orvel.test/*?",      // modifier after "*" (read as one, not a search)
           "https://app.orvel.test/*+",      // modifier
           "https://app.orvel.test/**",      // "*" as a modifier of "*"
           "https://app.orvel.test/:id",     // named group in the path
           "http{s}?://app.orvel.test",      // group in the protocol
           "https://app.orvel.test/x\\",     // dangling escape
           "/relative",                      // no protocol, no base URL
           "app.orvel.test",                 // no protocol
           "https://bad host.test",          // forbidden host code point
           "https://bad%host.test",
           "https://h:99999",                // port out of range
           "https://h:x",                    // not a port
           "ht tp://h",                      // not a scheme
       }) {
    EXPECT_FALSE(UrlPattern::compile(text)) << text;
  }
}

TEST(UrlPatternMatch, DictionaryInputsAreCanonicalisedFirst) {
  const auto pattern = UrlPattern::compile("https://*.orvel.test");
  ASSERT_TRUE(pattern);
  UrlPatternInit input;
  input[UrlComponent::kProtocol] = "HTTPS:";
  input[UrlComponent::kHostname] = "App.Orvel.Test";
  input[UrlComponent::kPathname] = "/x/../y";
  const auto components = UrlComponents::of(input);
  ASSERT_TRUE(components);
  EXPECT_EQ((*components)[UrlComponent::kProtocol], "https");
  EXPECT_EQ((*components)[UrlComponent::kHostname], "app.orvel.test");
  EXPECT_EQ((*components)[UrlComponent::kPathname], "/y");
  EXPECT_TRUE(pattern->matches(*components));

  UrlPatternInit bad;
  bad[UrlComponent::kHostname] = "bad host";
  EXPECT_FALSE(UrlComponents::of(bad));
}

// ---------------------------------------------------------------------------------------------
// The URL Pattern cases of the web-platform-tests that use only the syntax this layer supports.
//
// Selection rule: the case's "pattern" is one constructor string or one component dictionary
// (no base URL, no options); every input is one string or one dictionary without "baseURL"; and
// no pattern text uses group syntax, by a scan over unescaped characters: no "(", ")", "{", "}"
// or "+"; no ":" followed by a name character (ASCII letter, "_", "$"); no "?" directly after
// "*" (and in a dictionary component no "?" at all, since there it can only be a modifier); no
// "**". Texts with a ":" followed by a non-ASCII character are left out entirely (whether that is
// a group name depends on Unicode ID_Start).
//
// Selected cases must behave as the Standard says: compile or fail as "expected_obj" says, give
// its component pattern strings, and match or not as "expected_match" says. One known
// difference is applied before compiling a constructor string, the current Standard's rule that
// a string giving a hostname but no port has the empty port (our layer leaves the port free, as
// the access list needs). Every other case whose pattern uses group syntax must fail to compile.

enum class Syntax { kSupported, kGroups, kAmbiguous };

Syntax classify(const std::string& text, bool constructor_string) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') {
      ++i;
      continue;
    }
    const char previous = i > 0 ? text[i - 1] : '\0';
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (c) {
      case '(': case ')': case '{': case '}': case '+':
        return Syntax::kGroups;
      case ':':
        if (static_cast<unsigned char>(next) >= 0x80) return Syntax::kAmbiguous;
        if (std::isalpha(static_cast<unsigned char>(next)) || next == '_' || next == '$') {
          return Syntax::kGroups;
        }
        break;
      case '?':
        if (!constructor_string || previous == '*') return Syntax::kGroups;
        break;
      case '*':
        if (next == '*') return Syntax::kGroups;
        break;
      default:
        break;
    }
  }
  return Syntax::kSupported;
}

constexpr std::pair<const char*, UrlComponent> kComponentNames[] = {
    {"protocol", UrlComponent::kProtocol}, {"username", UrlComponent::kUsername},
    {"password", UrlComponent::kPassword}, {"hostname", UrlComponent::kHostname},
    {"port", UrlComponent::kPort},         {"pathname", UrlComponent::kPathname},
    {"search", UrlComponent::kSearch},     {"hash", UrlComponent::kHash},
};

// A dictionary of component names only; nothing for anything else (baseURL, options).
std::optional<UrlPatternInit> to_init(const nlohmann::json& object) {
  if (!object.is_object()) return std::nullopt;
  UrlPatternInit init;
  for (const auto& [key, value] : object.items()) {
    bool known = false;
    for (const auto& [name, component] : kComponentNames) {
      if (key == name && value.is_string()) {
        init[component] = value.get<std::string>();
        known = true;
      }
    }
    if (!known) return std::nullopt;
  }
  return init;
}

// The data holds lone UTF-16 surrogates ("\\uD83D " stands for an unpaired half of an emoji),
// which a JSON parser rejects; a browser reads them as U+FFFD, and so do we.
std::string replace_lone_surrogates(std::string text) {
  const auto hex_at = [&](std::size_t pos) -> int {
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u') return -1;
    return std::stoi(text.substr(pos + 2, 4), nullptr, 16);
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const int unit = i + 1 < text.size() && text[i + 1] == 'u' ? hex_at(i) : -1;
    if (unit < 0) {  // another escape: copy it whole
      out.append(text, i, 2);
      ++i;
      continue;
    }
    const int next = hex_at(i + 6);
    if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      out.append(text, i, 12);
      i += 11;
    } else if (unit >= 0xD800 && unit <= 0xDFFF) {
      out += "\\uFFFD";
      i += 5;
    } else {
      out.append(text, i, 6);
      i += 5;
    }
  }
  return out;
}

struct WptTally {
  int selected = 0, selected_passed = 0;
  int unsupported = 0, unsupported_rejected = 0;
};

TEST(UrlPatternWpt, SupportedSyntaxCases) {
  const std::filesystem::path file = std::filesystem::path(ORVEL_WPT_DIR) / "urlpatterntestdata.json";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << "no WPT data at " << file;
  std::ifstream in(file);
  const std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto cases = nlohmann::json::parse(replace_lone_surrogates(raw));

  WptTally tally;
  for (const auto& test : cases) {
    const auto& pattern_args = test.at("pattern");
    if (!pattern_args.is_array() || pattern_args.size() != 1) continue;
    const auto& arg = pattern_args[0];
    const bool constructor_string = arg.is_string();
    std::optional<UrlPatternInit> dictionary;
    if (!constructor_string) {
      dictionary = to_init(arg);
      if (!dictionary) continue;
    }
    Syntax syntax = Syntax::kSupported;
    const auto consider = [&](const std::string& text) {
      const Syntax s = classify(text, constructor_string);
      if (s == Syntax::kAmbiguous || syntax == Syntax::kAmbiguous) {
        syntax = Syntax::kAmbiguous;
      } else if (s == Syntax::kGroups) {
        syntax = Syntax::kGroups;
      }
    };
    if (constructor_string) {
      consider(arg.get<std::string>());
    } else {
      for (const auto& value : dictionary->components) {
        if (value) consider(*value);
      }
    }
    if (syntax == Syntax::kAmbiguous) continue;
    const std::string description = test.dump();

    Result<UrlPattern> compiled = make_error("not compiled");
    if (constructor_string) {
      auto init = UrlPattern::parse_constructor_string(arg.get<std::string>());
      if (init) {
        if ((*init)[UrlComponent::kHostname] && !(*init)[UrlComponent::kPort]) {
          (*init)[UrlComponent::kPort] = "";
        }
        compiled = UrlPattern::compile_components(*init);
      } else {
        compiled = make_error(init.error());
      }
    } else {
      compiled = UrlPattern::compile_components(*dictionary);
    }

    if (syntax == Syntax::kGroups) {
      ++tally.unsupported;
      EXPECT_FALSE(compiled) << "group syntax compiled: " << description;
      if (!compiled) ++tally.unsupported_rejected;
      continue;
    }

    // Supported syntax: the inputs must be plain too.
    bool inputs_plain = true;
    std::vector<std::variant<std::string, UrlPatternInit>> inputs;
    if (test.contains("inputs")) {
      if (test["inputs"].size() != 1) inputs_plain = false;
      for (const auto& input : test["inputs"]) {
        if (input.is_string()) {
          inputs.emplace_back(input.get<std::string>());
        } else if (auto init = to_init(input)) {
          inputs.emplace_back(*init);
        } else {
          inputs_plain = false;
        }
      }
    }
    if (!inputs_plain) continue;
    ++tally.selected;
    const int failures_before = ::testing::Test::HasFailure() ? 1 : 0;
    bool passed = true;

    const auto& expected_obj = test.contains("expected_obj") ? test["expected_obj"] : nlohmann::json();
    if (expected_obj.is_string() && expected_obj == "error") {
      EXPECT_FALSE(compiled) << "should not compile: " << description;
      passed = !compiled;
      if (passed) ++tally.selected_passed;
      continue;
    }
    if (!compiled) {
      ADD_FAILURE() << "does not compile (" << compiled.error() << "): " << description;
      continue;
    }
    if (expected_obj.is_object()) {
      std::vector<std::string> empty;
      if (test.contains("exactly_empty_components")) {
        empty = test["exactly_empty_components"].get<std::vector<std::string>>();
      }
      for (const auto& [name, component] : kComponentNames) {
        std::string want = "*";
        if (expected_obj.contains(name)) {
          want = expected_obj[name].get<std::string>();
        } else if (std::find(empty.begin(), empty.end(), name) != empty.end()) {
          want = "";
        }
        const std::string got = compiled->component_pattern(component);
        if (got != want) {
          passed = false;
          ADD_FAILURE() << name << " is '" << got << "', want '" << want << "': " << description;
        }
      }
    }
    if (test.contains("expected_match") && !inputs.empty()) {
      const bool want = test["expected_match"].is_object();
      bool got = false;
      if (const auto* text = std::get_if<std::string>(&inputs[0])) {
        got = compiled->matches(std::string_view(*text));
      } else if (auto components = UrlComponents::of(std::get<UrlPatternInit>(inputs[0]))) {
        got = compiled->matches(*components);
      }
      if (got != want) {
        passed = false;
        ADD_FAILURE() << (want ? "should match: " : "should not match: ") << description;
      }
    }
    (void)failures_before;
    if (passed) ++tally.selected_passed;
  }
  std::printf("WPT URL Pattern: %d cases selected, %d pass; %d with group syntax, %d rejected\n",
              tally.selected, tally.selected_passed, tally.unsupported,
              tally.unsupported_rejected);
  EXPECT_GT(tally.selected, 0);
}

}  // namespace
}  // namespace orvel::pattern
