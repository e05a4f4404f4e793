// A URL pattern after the WHATWG URL Pattern Standard (https://urlpattern.spec.whatwg.org/), for
// the syntax the access list needs: constructor strings and component dictionaries whose
// components are literal text (escapes included) and "*" wildcards. Anything else the Standard
// allows (named groups ":name", regular expressions "(...)", groups "{...}", modifiers "?", "+",
// "*" after a part, a base URL, options) is a compile error here, never a silent match.
//
// Literal text is canonicalised as the Standard does it (the protocol and hostname through the URL
// parser, so "EXAMPLE.com" and "café.com" become "example.com" and "xn--caf-dma.com"; the other
// components percent-encoded with their URL encode sets). A "*" matches any run of characters,
// none included, in every component: in a hostname it spans dots ("*.orvel.test" matches
// "a.b.orvel.test" but not "orvel.test"), in a pathname it spans "/".
//
// Immutable once compiled; `matches` is safe on any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "framework/url/url.h"

namespace orvel::pattern {

// The eight components, in the Standard's order.
enum class UrlComponent : std::size_t {
  kProtocol,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
};
inline constexpr std::size_t kUrlComponentCount = 8;

// The Standard's URLPatternInit without baseURL: a component that is not given is nothing.
struct UrlPatternInit {
  std::array<std::optional<std::string>, kUrlComponentCount> components;

  std::optional<std::string>& operator[](UrlComponent c) {
    return components[static_cast<std::size_t>(c)];
  }
  const std::optional<std::string>& operator[](UrlComponent c) const {
    return components[static_cast<std::size_t>(c)];
  }
};

// A URL taken apart as the Standard matches it: protocol without ":", username, password,
// hostname, port ("" for the scheme's default port), pathname, search without "?", hash without
// "#".
struct UrlComponents {
  std::array<std::string, kUrlComponentCount> values;

  const std::string& operator[](UrlComponent c) const {
    return values[static_cast<std::size_t>(c)];
  }

  static UrlComponents of(const url::Url& address);
  // The Standard's processing of a dictionary input ("process a URLPatternInit" for type "url"):
  // each given component is canonicalised with the URL parser's rules, the missing ones are "".
  // Nothing when a component cannot be canonicalised (such an input matches no pattern).
  static std::optional<UrlComponents> of(const UrlPatternInit& input);
};

class UrlPattern {
 public:
  // Compiles an origin pattern text of the access list: the constructor string is parsed (no base
  // URL), then a search or hash that is missing or empty becomes "*", a pathname that is missing,
  // empty or "/" becomes "*", and the pattern is made from the components (see
  // `compile_components`). So "https://app.orvel.test" fixes the scheme and the host and leaves
  // port, credentials, path, query and fragment free.
  static Result<UrlPattern> compile(std::string_view constructor_string);

  // The Standard's "parse a constructor string" (no base URL). A component the string does not
  // give stays nothing. One deliberate difference from the current Standard: a string that gives
  // a hostname but no port leaves the port missing (so it becomes "*"), where the Standard now
  // sets it to ""; the access list relies on the port being free.
  static Result<UrlPatternInit> parse_constructor_string(std::string_view constructor_string);

  // The Standard's URLPattern constructor for a dictionary: a component that is missing becomes
  // "*"; a trailing ":" of the protocol and a leading "?" of the search or "#" of the hash are
  // dropped; a port equal to the default port of the protocol becomes "".
  static Result<UrlPattern> compile_components(const UrlPatternInit& init);

  bool matches(const UrlComponents& address) const;
  bool matches(const url::Url& address) const;
  bool matches(std::string_view address) const;  // false when the text does not parse

  // The component's pattern string as the Standard generates it ("example.com", "/*", "\\:"), for
  // diagnostics and tests.
  std::string component_pattern(UrlComponent c) const;
  // The text this pattern was compiled from (empty for a dictionary).
  const std::string& text() const { return text_; }

  // One compiled component: the Standard's part list (fixed text and unnamed "*" wildcards), and
  // for matching the literal runs between the wildcards (`pieces` has one more entry than there
  // are wildcards).
  struct Part {
    bool wildcard = false;
    std::string value;   // fixed text, canonicalised (for a wildcard: empty)
    std::string prefix;  // wildcard only: its prefix ("/" in a pathname, else empty)
  };
  struct Component {
    std::vector<Part> parts;
    std::vector<std::string> pieces;  // the literal runs between wildcards, for matching
    std::string prefix_code_point;    // "/" for a special scheme's pathname, else empty
    bool matches(std::string_view value) const;
  };

 private:
  UrlPattern() = default;
  std::string text_;
  std::array<Component, kUrlComponentCount> components_;
};

}  // namespace orvel::pattern
