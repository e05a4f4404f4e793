// Glob patterns for window labels: "*" (any run, "/" included), "?" (one character), "[set]" and
// "[!set]"; every other character matches itself. Whole-text, case-sensitive.
//
// A set lists characters and ranges ("[a-z0-9_]"); a "]" right after "[" or "[!" is a member, and
// so is a "-" at either end of the set. There is no escape character: "\" matches itself, and a
// special character is matched literally by putting it into a set ("[*]"). Characters are UTF-8
// code points; a byte that is not part of a valid sequence counts as one character of its own.
//
// Example: Glob::compile("orvel-battle-*")->matches("orvel-battle-7") is true, and so is
// matches("orvel-battle-"); matches("ORVEL-BATTLE-7") is false.
//
// Compiled once, then immutable: copies share the compiled form by reference count, and
// `matches` allocates nothing and is safe on any thread.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::pattern {

class Glob {
 public:
  // Nothing when the pattern is malformed: an unclosed bracket set, or a range whose start comes
  // after its end ("[z-a]").
  static std::optional<Glob> compile(std::string_view text);
  bool matches(std::string_view label) const;
  const std::string& text() const;

  struct Compiled;

 private:
  explicit Glob(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  std::shared_ptr<const Compiled> compiled_;
};

}  // namespace orvel::pattern
