// A URL pattern after the WHATWG URL Pattern Standard, for the syntax the access list needs:
// constructor strings (and component dictionaries) whose components are literal text and "*"
// wildcards. Anything else the Standard allows (named groups, regular expressions, modifiers) is a
// compile error here, never a silent match.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/base/result.h"
#include "framework/url/url.h"

namespace orvel::pattern {

class UrlPattern {
 public:
  static Result<UrlPattern> compile(std::string_view constructor_string);
  bool matches(const url::Url& address) const;
  bool matches(std::string_view address) const;  // false when the text does not parse
};

}  // namespace orvel::pattern
