#include "framework/pattern/glob.h"

#include <utility>
#include <vector>

#include "framework/pattern/utf8.h"

namespace orvel::pattern {

namespace {

using internal::decode_utf8;

struct Range {
  char32_t first;
  char32_t last;
};

struct Token {
  enum class Kind { kLiteral, kAnyOne, kStar, kSet } kind;
  char32_t literal = 0;  // kLiteral
  std::size_t set = 0;   // kSet: index into Compiled::sets
};

struct CharSet {
  std::vector<Range> ranges;
  bool negated = false;

  bool contains(char32_t c) const {
    bool found = false;
    for (const Range& r : ranges) {
      if (c >= r.first && c <= r.last) {
        found = true;
        break;
      }
    }
    return found != negated;
  }
};

}  // namespace

struct Glob::Compiled {
  // The two shapes the access list uses are matched without the token walk: a plain label
  // ("main") and a literal prefix followed by one "*" ("orvel-battle-*").
  enum class Shape { kExact, kPrefix, kGeneral } shape = Shape::kGeneral;
  std::string text;
  std::string literal;  // kExact: the whole text; kPrefix: the text before the "*"
  std::vector<Token> tokens;
  std::vector<CharSet> sets;

  bool token_matches(const Token& token, char32_t c) const {
    switch (token.kind) {
      case Token::Kind::kLiteral:
        return token.literal == c;
      case Token::Kind::kAnyOne:
        return true;
      case Token::Kind::kSet:
        return sets[token.set].contains(c);
      case Token::Kind::kStar:
        break;
    }
    return false;
  }

  // Classic single-backtrack glob walk: on a mismatch, let the most recent "*" swallow one more
  // character and retry from there. Correct because every other token consumes exactly one
  // character; worst case O(pattern × label), no allocation.
  bool general_match(std::string_view label) const {
    const std::size_t n = tokens.size();
    std::size_t p = 0;
    std::size_t s = 0;
    std::size_t star_p = n;  // n: no "*" seen yet
    std::size_t star_s = 0;
    while (s < label.size()) {
      if (p < n) {
        const Token& token = tokens[p];
        if (token.kind == Token::Kind::kStar) {
          star_p = p++;
          star_s = s;
          continue;
        }
        const auto c = decode_utf8(label, s);
        if (token_matches(token, c.value)) {
          ++p;
          s += c.length;
          continue;
        }
      }
      if (star_p == n) return false;
      p = star_p + 1;
      star_s += decode_utf8(label, star_s).length;
      s = star_s;
    }
    while (p < n && tokens[p].kind == Token::Kind::kStar) ++p;
    return p == n;
  }
};

std::optional<Glob> Glob::compile(std::string_view text) {
  auto compiled = std::make_shared<Compiled>();
  compiled->text = std::string(text);
  bool only_literals = true;
  std::size_t stars = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto c = decode_utf8(text, pos);
    pos += c.length;
    if (c.value == '*') {
      compiled->tokens.push_back({Token::Kind::kStar});
      ++stars;
    } else if (c.value == '?') {
      compiled->tokens.push_back({Token::Kind::kAnyOne});
      only_literals = false;
    } else if (c.value == '[') {
      CharSet set;
      if (pos < text.size() && text[pos] == '!') {
        set.negated = true;
        ++pos;
      }
      bool closed = false;
      bool first = true;
      while (pos < text.size()) {
        const auto member = decode_utf8(text, pos);
        if (member.value == ']' && !first) {
          pos += member.length;
          closed = true;
          break;
        }
        first = false;
        pos += member.length;
        char32_t last = member.value;
        // "a-z" is a range unless the "-" is the set's last character ("[a-]").
        if (pos + 1 < text.size() && text[pos] == '-' && text[pos + 1] != ']') {
          const auto end = decode_utf8(text, pos + 1);
          last = end.value;
          pos += 1 + end.length;
          if (last < member.value) return std::nullopt;
        }
        set.ranges.push_back({member.value, last});
      }
      if (!closed) return std::nullopt;
      compiled->tokens.push_back({Token::Kind::kSet, 0, compiled->sets.size()});
      compiled->sets.push_back(std::move(set));
      only_literals = false;
    } else {
      compiled->tokens.push_back({Token::Kind::kLiteral, c.value});
    }
  }
  if (only_literals && stars == 0) {
    compiled->shape = Compiled::Shape::kExact;
    compiled->literal = compiled->text;
  } else if (only_literals && stars == 1 && !text.empty() && text.back() == '*') {
    compiled->shape = Compiled::Shape::kPrefix;
    compiled->literal = std::string(text.substr(0, text.size() - 1));
  }
  return Glob(std::move(compiled));
}

bool Glob::matches(std::string_view label) const {
  const Compiled& c = *compiled_;
  switch (c.shape) {
    case Compiled::Shape::kExact:
      return label == c.literal;
    case Compiled::Shape::kPrefix:
      return label.substr(0, c.literal.size()) == c.literal;
    case Compiled::Shape::kGeneral:
      break;
  }
  return c.general_match(label);
}

const std::string& Glob::text() const { return compiled_->text; }

}  // namespace orvel::pattern
