// Glob patterns for window labels: "*" (any run, "/" included), "?" (one character), "[set]" and
// "[!set]"; every other character matches itself. Whole-text, case-sensitive.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvel::pattern {

class Glob {
 public:
  // Nothing when the pattern is malformed (for example an unclosed bracket set).
  static std::optional<Glob> compile(std::string_view text);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace orvel::pattern
