/*
 * Compiles URL patterns made of fixed text and "*" into one matcher per URL component, and tests
 * addresses against them. A constructor string is tokenized leniently and cut into component
 * strings by a state machine; each component string is then tokenized again strictly,
 * canonicalised run by run and turned into literal pieces with a wildcard between neighbours.
 * Addresses are brought to the same canonical form first, so matching is a plain byte comparison
 * with no decoding or case folding. The protocol is handled before the other components, because
 * it decides whether the host and path follow the rules for special schemes. Failures travel up as
 * Result errors, and the first one ends the compilation.
 */
#include "framework/pattern/url_pattern.h"

#include <unicode/uchar.h>

#include <cstdint>
#include <string>
#include <utility>

#include "framework/pattern/utf8.h"

namespace orvel::pattern {

namespace {

using internal::decode_utf8;
using internal::kInvalidByteBase;

constexpr std::size_t index_of(UrlComponent c) { return static_cast<std::size_t>(c); }

// ---------------------------------------------------------------------------------------------
// Text helpers

void append_utf8(std::string& out, char32_t c) {
  // Picks the shortest UTF-8 form for the value and does not check it, so the caller must pass a
  // real code point. Example: 0xFFFD takes the three-byte branch and gives EF BF BD.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The Standard works on scalar-value strings: an invalid UTF-8 sequence is read as U+FFFD, as a
// browser's decoder would, so everything below sees valid UTF-8 only.
std::string to_scalar_values(std::string_view text) {
  std::string out;
  // The input size is only a starting capacity: one invalid byte grows to the three bytes of
  // U+FFFD.
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const auto c = decode_utf8(text, pos);
    // The decoder reports a byte outside any valid sequence as a value from kInvalidByteBase
    // upwards, so this test separates bad bytes from real code points. Valid sequences are copied
    // as they stand, without encoding them again.
    if (c.value >= kInvalidByteBase) {
      append_utf8(out, 0xFFFD);
    } else {
      out.append(text.substr(pos, c.length));
    }
    pos += c.length;
  }
  return out;
}

bool is_tab_or_newline(char c) { return c == '\t' || c == '\n' || c == '\r'; }

std::string without_tabs_and_newlines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (!is_tab_or_newline(c)) out += c;
  }
  return out;
}

// The URL Standard's percent-encode sets, as predicates over one byte of UTF-8.
bool in_c0_control_set(unsigned char b) { return b < 0x20 || b > 0x7E; }
// "%" is in neither this set nor the other encode sets here, so an escape already in the text,
// such as "%20", passes through and is not encoded twice.
bool in_fragment_set(unsigned char b) {
  return in_c0_control_set(b) || b == ' ' || b == '"' || b == '<' || b == '>' || b == '`';
}
// "?" is not in this set: only the first "?" introduces a query, and later ones stay literal in
// it.
bool in_query_set(unsigned char b) {
  return in_c0_control_set(b) || b == ' ' || b == '"' || b == '#' || b == '<' || b == '>';
}
// The range from "[" to "^" covers the four neighbouring ASCII characters "[", "\", "]" and "^".
bool in_userinfo_set(unsigned char b) {
  return in_query_set(b) || b == '?' || b == '`' || b == '{' || b == '}' || b == '/' || b == ':' ||
         b == ';' || b == '=' || b == '@' || (b >= '[' && b <= '^') || b == '|';
}

// Works byte by byte, so a non-ASCII character becomes one escape per UTF-8 byte: U+00E9 is C3 A9
// and gives "%C3%A9". The cast to unsigned matters, because a negative char would give a wrong
// table index after the shift.
template <class InSet>
std::string percent_encode(std::string_view text, InSet in_set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto b = static_cast<unsigned char>(ch);
    if (in_set(b)) {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

bool is_ascii_digit(char32_t c) { return c >= '0' && c <= '9'; }

// Expects the scheme in lower case and without its ":"; "HTTPS" or "https:" would not be
// recognised.
bool is_special_scheme(std::string_view s) {
  return s == "ftp" || s == "file" || s == "http" || s == "https" || s == "ws" || s == "wss";
}

// Returns an empty view for "file", for an unknown scheme and for an empty one. canonicalize_port
// relies on this: its digits never equal an empty view, so without a known scheme no port is
// dropped.
std::string_view default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  if (scheme == "ftp") return "21";
  return {};
}

// ---------------------------------------------------------------------------------------------
// Canonicalisation of literal component text (the Standard's "canonicalize a ..." steps).

using Canonical = Result<std::string>;

Error invalid(std::string_view what, std::string_view value) {
  return make_error("invalid " + std::string(what) + " '" + std::string(value) + "'");
}

// The URL parser validates and normalises the scheme; the host behind it only completes the
// address. Each fixed run of a protocol pattern comes here on its own, so for "http*" the text
// parsed is "http".
Canonical canonicalize_protocol(std::string_view value) {
  if (value.empty()) return std::string();
  const auto parsed = url::Url::parse(std::string(value) + "://dummy.test");
  if (!parsed) return invalid("protocol", value);
  return parsed->scheme();
}

Canonical canonicalize_username(std::string_view value) {
  return percent_encode(value, in_userinfo_set);
}

// The hostname state of the URL parser with a state override: the text up to the first "/", "?"
// or "#" (and "\" for a special scheme) is the host; a ":" outside brackets is a failure. The
// host is then parsed by the URL parser's own host rules: domain-to-ASCII and lower case for a
// special scheme, the opaque-host rules otherwise.
Canonical canonicalize_hostname(std::string_view value, bool special) {
  if (value.empty()) return std::string();
  const std::string input = without_tabs_and_newlines(value);
  std::string buffer;
  bool inside_brackets = false;
  for (char c : input) {
    if (c == '/' || c == '?' || c == '#' || (special && c == '\\')) break;
    if (c == ':' && !inside_brackets) return invalid("hostname", value);
    // "@" would turn the text into credentials below; it is a forbidden host code point anyway.
    if (c == '@') return invalid("hostname", value);
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    buffer += c;
  }
  // An empty buffer here means the text began with a terminator such as "/", or held only tabs and
  // newlines. A special scheme needs a host, so this fails there, while other schemes may have an
  // empty host.
  if (buffer.empty()) {
    if (special) return invalid("hostname", value);
    return std::string();
  }
  // The scheme put in front selects the parser's host rules: "Example.COM/x" with special set
  // leaves "Example.COM" in the buffer and comes back as "example.com". The closing "/" ends the
  // host explicitly.
  const auto parsed = url::Url::parse((special ? "https://" : "pattern-host://") + buffer + "/");
  if (!parsed) return invalid("hostname", value);
  return parsed->hostname();
}

Canonical canonicalize_pattern_hostname(std::string_view value) {
  return canonicalize_hostname(value, /*special=*/true);
}

// Checks characters and lowers case only, because a piece beside a wildcard need not be a whole
// address: "[2001:" is accepted. Nothing is shortened, so "[0:0:0:0:0:0:0:1]" stays spelled out
// and matches only a host spelled the same way.
Canonical canonicalize_ipv6_hostname(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '[' && c != ']' && c != ':') return invalid("IPv6 hostname", value);
    out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

// The port state with a state override: the leading digits are the port, the rest is ignored;
// no digit at all is a failure. The scheme's default port becomes "" when the scheme is known.
Canonical canonicalize_port(std::string_view value, std::string_view scheme) {
  if (value.empty()) return std::string();
  const std::string input = without_tabs_and_newlines(value);
  std::uint32_t port = 0;
  std::size_t digits = 0;
  while (digits < input.size() && is_ascii_digit(static_cast<unsigned char>(input[digits]))) {
    port = port * 10 + static_cast<std::uint32_t>(input[digits] - '0');
    // Checked after each digit, so the value before the next multiplication is at most 65535 and
    // the product cannot overflow 32 bits, however many digits follow.
    if (port > 65535) return invalid("port", value);
    ++digits;
  }
  if (digits == 0) return invalid("port", value);
  // Printing the number drops leading zeros and whatever followed the digits: "0080" and "80abc"
  // both give "80". With scheme "http" that is the default port, so the result is empty.
  std::string out = std::to_string(port);
  if (out == default_port(scheme)) return std::string();
  return out;
}

// Has no scheme to compare with, so a default port survives here; compile_components removes it
// beforehand when the protocol is literal text.
Canonical canonicalize_pattern_port(std::string_view value) { return canonicalize_port(value, {}); }

// The path state of a special URL with a state override, by the URL parser itself: "?" and "#"
// belong to the path here, so they are encoded first; a text that does not begin with "/" is
// parsed behind "/-", which is removed again.
Canonical canonicalize_pathname(std::string_view value) {
  if (value.empty()) return std::string();
  const bool leading_slash = value.front() == '/';
  // The "-" keeps the parser from treating the start of the text as a dot segment. Example: ".."
  // is parsed as "/-..", stays intact and comes back as ".." once two characters are removed,
  // whereas "/.." would collapse to "/".
  std::string modified = leading_slash ? "" : "/-";
  for (char c : value) {
    if (c == '?') {
      modified += "%3F";
    } else if (c == '#') {
      modified += "%23";
    } else {
      modified += c;
    }
  }
  const auto parsed = url::Url::parse("https://dummy.test" + modified);
  if (!parsed) return invalid("pathname", value);
  std::string path = parsed->pathname();
  // Drops exactly the "/-" added above; the minimum keeps the count within the string when the
  // parsed path is shorter.
  if (!leading_slash) path.erase(0, std::min<std::size_t>(2, path.size()));
  return path;
}

// For schemes that are not special the path is an opaque string: dot segments are kept and only
// control characters and non-ASCII bytes are encoded.
Canonical canonicalize_opaque_pathname(std::string_view value) {
  return percent_encode(without_tabs_and_newlines(value), in_c0_control_set);
}

Canonical canonicalize_search(std::string_view value) {
  return percent_encode(without_tabs_and_newlines(value), in_query_set);
}

Canonical canonicalize_hash(std::string_view value) {
  return percent_encode(without_tabs_and_newlines(value), in_fragment_set);
}

using EncodingCallback = Canonical (*)(std::string_view);

// ---------------------------------------------------------------------------------------------
// Tokenizer (the Standard's "tokenize")

enum class TokenType {
  // Regexp, name and group tokens are recognised although parse_pattern_string rejects them, so
  // that the constructor parser can tell where components end and the error can quote the syntax.
  // kInvalidChar arises only under the lenient policy, and kEnd is the last token of every
  // successful run.
  kOpen,
  kClose,
  kRegexp,
  kName,
  kChar,
  kEscapedChar,
  kOtherModifier,
  kAsterisk,
  kEnd,
  kInvalidChar,
};

// The value leaves out the syntax around it, while the index points at the token's first byte,
// syntax included. In "a\?b" the escaped character has index 1 and value "?", so text cut at that
// index does not contain the backslash.
struct Token {
  TokenType type;
  std::size_t index;  // byte offset of the token in the input
  std::string value;
};

enum class Policy { kStrict, kLenient };

bool is_valid_name_code_point(char32_t c, bool first) {
  if (c < 0x80) {
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (alpha || c == '$' || c == '_') return true;
    return !first && is_ascii_digit(c);
  }
  if (first) return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
  return c == 0x200C || c == 0x200D ||
         u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

// Single use: run moves the token list out. The tokenizer only views the input, but tokens own
// copies of their values.
class Tokenizer {
 public:
  Tokenizer(std::string_view input, Policy policy) : input_(input), policy_(policy) {}

  Result<std::vector<Token>> run() {
    // Each branch must either add a token, which moves index_ forward, or return an error; a
    // branch that did neither would loop forever. next_index_ is scratch state overwritten by
    // every seek, so it has to be read before the next one.
    while (index_ < input_.size()) {
      char32_t c = seek(index_);
      if (c == '*') {
        add_default(TokenType::kAsterisk);
        continue;
      }
      if (c == '+' || c == '?') {
        add_default(TokenType::kOtherModifier);
        continue;
      }
      if (c == '\\') {
        // Nothing follows the backslash, so there is no character to escape. When error returns
        // true it has already added a token and moved index_, which is why the loop can simply go
        // on.
        if (next_index_ == input_.size()) {
          if (!error(next_index_, index_)) return make_error("a pattern must not end with '\\'");
          continue;
        }
        const std::size_t escaped_index = next_index_;
        seek(next_index_);
        add_with_default_length(TokenType::kEscapedChar, next_index_, escaped_index);
        continue;
      }
      if (c == '{') {
        add_default(TokenType::kOpen);
        continue;
      }
      if (c == '}') {
        add_default(TokenType::kClose);
        continue;
      }
      if (c == ':') {
        std::size_t name_position = next_index_;
        const std::size_t name_start = name_position;
        // name_position moves only over accepted characters. The seek that ends the loop leaves
        // next_index_ behind the rejected one, so name_position, not next_index_, marks the end:
        // ":id/" gives the name "id" and continues at the "/".
        while (name_position < input_.size()) {
          const char32_t n = seek(name_position);
          if (!is_valid_name_code_point(n, name_position == name_start)) break;
          name_position = next_index_;
        }
        // No character could start a name. In "host:8080" the digit is refused as a first
        // character, so under the lenient policy the ":" becomes an invalid-char token, which the
        // constructor parser then reads as the port delimiter.
        if (name_position <= name_start) {
          if (!error(name_start, index_)) return make_error("a ':' must begin a group name");
          continue;
        }
        add_with_default_length(TokenType::kName, name_position, name_start);
        continue;
      }
      if (c == '(') {
        if (!regexp()) return make_error("malformed regular expression group");
        continue;
      }
      add_default(TokenType::kChar);
    }
    add_with_default_length(TokenType::kEnd, index_, index_);
    return std::move(tokens_);
  }

 private:
  // Reads the code point at `pos`; sets next_index_ behind it.
  char32_t seek(std::size_t pos) {
    const auto c = decode_utf8(input_, pos);
    next_index_ = pos + c.length;
    return c.value;
  }

  void add(TokenType type, std::size_t next_position, std::size_t value_position,
           std::size_t value_length) {
    // Stores index_ before moving it, so the token records where it began and not where its value
    // begins.
    tokens_.push_back({type, index_, std::string(input_.substr(value_position, value_length))});
    index_ = next_position;
  }
  void add_with_default_length(TokenType type, std::size_t next_position,
                               std::size_t value_position) {
    add(type, next_position, value_position, next_position - value_position);
  }
  void add_default(TokenType type) { add_with_default_length(type, next_index_, index_); }

  // False under the strict policy (the caller fails); otherwise an invalid-char token.
  bool error(std::size_t next_position, std::size_t value_position) {
    if (policy_ == Policy::kStrict) return false;
    add_with_default_length(TokenType::kInvalidChar, next_position, value_position);
    return true;
  }

  // Finds the ")" that closes the group, counting nested parentheses. Only ASCII is allowed, the
  // body must not start with "?", and a nested "(" must be followed by "?", as in "(?:a)". On
  // failure under the lenient policy only the "(" is consumed, and scanning resumes right behind
  // it.
  bool regexp() {
    int depth = 1;
    std::size_t position = next_index_;
    const std::size_t start = position;
    bool failed = false;
    while (position < input_.size()) {
      char32_t c = seek(position);
      if (c >= 0x80 || (position == start && c == '?')) {
        failed = true;
        break;
      }
      if (c == '\\') {
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        // Skips the escaped character together with its backslash, so "\)" does not close the
        // group and "\(" does not open one.
        c = seek(next_index_);
        if (c >= 0x80) {
          failed = true;
          break;
        }
        position = next_index_;
        continue;
      }
      if (c == ')') {
        --depth;
        if (depth == 0) {
          position = next_index_;
          break;
        }
      } else if (c == '(') {
        ++depth;
        if (position == input_.size() - 1) {
          failed = true;
          break;
        }
        // Looks one character ahead and then restores next_index_, so the "?" is read again by the
        // normal loop.
        const std::size_t temporary = next_index_;
        if (seek(temporary) != '?') {
          failed = true;
          break;
        }
        next_index_ = temporary;
      }
      position = next_index_;
    }
    // A nonzero depth means that the input ended before the closing ")".
    if (!failed && depth != 0) failed = true;
    // Must follow the depth check: once the group is closed, position is at least start + 1 and
    // the unsigned subtraction cannot wrap. "()" gives start 1, position 2 and length 0, which is
    // refused.
    if (!failed && position - start - 1 == 0) failed = true;
    if (failed) return error(start, index_);
    add(TokenType::kRegexp, position, start, position - start - 1);
    return true;
  }

  std::string_view input_;
  Policy policy_;
  std::vector<Token> tokens_;
  std::size_t index_ = 0;
  std::size_t next_index_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Pattern strings ("parse a pattern string", restricted to fixed text and "*")

struct ComponentOptions {
  std::string_view prefix;  // the prefix code point: "/" for a special pathname, else empty
};

Result<std::vector<UrlPattern::Part>> parse_pattern_string(std::string_view input,
                                                           ComponentOptions options,
                                                           EncodingCallback encode) {
  auto tokens = Tokenizer(input, Policy::kStrict).run();
  if (!tokens) return make_error(tokens.error());
  std::vector<UrlPattern::Part> parts;
  std::string pending;
  // Encodes the run in one call, because the encoders need context: the path encoder resolves dot
  // segments and the host encoder parses a whole host. An empty run adds no part.
  const auto flush = [&]() -> Result<void> {
    if (pending.empty()) return {};
    auto encoded = encode(pending);
    pending.clear();
    if (!encoded) return make_error(encoded.error());
    parts.push_back({false, std::move(*encoded), {}});
    return {};
  };
  const auto unsupported = [&](const Token& token) {
    return make_error("unsupported URL pattern syntax '" + token.value + "' in '" +
                      std::string(input) + "'");
  };
  const std::vector<Token>& list = *tokens;
  std::size_t i = 0;
  while (i < list.size()) {
    const Token& token = list[i];
    const bool char_before_wildcard = token.type == TokenType::kChar && i + 1 < list.size() &&
                                      list[i + 1].type == TokenType::kAsterisk;
    if (token.type == TokenType::kAsterisk || char_before_wildcard) {
      std::string prefix;
      if (char_before_wildcard) {
        if (token.value == options.prefix) {
          prefix = token.value;
        } else {
          pending += token.value;
        }
        ++i;
      }
      // The run before the wildcard has to be stored first, since the order of parts is the order
      // of matching.
      if (auto flushed = flush(); !flushed) return make_error(flushed.error());
      ++i;  // the "*"
      // A "+", "?" or second "*" behind a wildcard is a repeat modifier in pattern syntax, so "**"
      // is refused and not read as two wildcards.
      if (i < list.size() &&
          (list[i].type == TokenType::kOtherModifier || list[i].type == TokenType::kAsterisk)) {
        return unsupported(list[i]);
      }
      // The encoders return an empty string for empty text, so a wildcard without a prefix passes
      // through unchanged.
      auto encoded_prefix = encode(prefix);
      if (!encoded_prefix) return make_error(encoded_prefix.error());
      parts.push_back({true, {}, std::move(*encoded_prefix)});
      continue;
    }
    if (token.type == TokenType::kChar || token.type == TokenType::kEscapedChar) {
      pending += token.value;
      ++i;
      continue;
    }
    if (token.type == TokenType::kEnd) {
      if (auto flushed = flush(); !flushed) return make_error(flushed.error());
      break;
    }
    // Named groups, regular expressions, "{...}" groups and modifiers.
    return unsupported(token);
  }
  return parts;
}

// Puts a backslash before each character the tokenizer treats as syntax, so the text reads back as
// literal. Going by bytes is enough: the bytes of a multi-byte UTF-8 character are all 0x80 or
// above and cannot equal one of these.
std::string escape_pattern_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '+':
      case '*':
      case '?':
      case ':':
      case '{':
      case '}':
      case '(':
      case ')':
      case '\\':
        out += '\\';
        break;
      default:
        break;
    }
    out += c;
  }
  return out;
}

std::string generate_pattern_string(const std::vector<UrlPattern::Part>& parts,
                                    ComponentOptions options) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const UrlPattern::Part& part = parts[i];
    const UrlPattern::Part* previous = i > 0 ? &parts[i - 1] : nullptr;
    if (!part.wildcard) {
      out += escape_pattern_string(part.value);
      continue;
    }
    // A wildcard right behind fixed text that ends in the prefix code point is grouped, or the
    // generated string would read the prefix as the wildcard's own.
    const bool needs_grouping = part.prefix.empty() && previous != nullptr && !previous->wildcard &&
                                !options.prefix.empty() &&
                                previous->value.ends_with(options.prefix);
    if (needs_grouping) out += '{';
    out += escape_pattern_string(part.prefix);
    if (previous == nullptr || !previous->wildcard || needs_grouping || !part.prefix.empty()) {
      out += '*';
    } else {
      // A bare "*" directly behind another wildcard would read as its modifier, so the equivalent
      // regular expression group is written.
      out += "(.*)";
    }
    if (needs_grouping) out += '}';
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// Constructor strings ("parse a constructor string")

enum class State {
  // kInit and kAuthority only look ahead: they scan for a delimiter, then rewind and read the same
  // tokens again in the state it reveals. Neither stores a component.
  kInit,
  kProtocol,
  kAuthority,
  kUsername,
  kPassword,
  kHostname,
  kPort,
  kPathname,
  kSearch,
  kHash,
  kDone,
};

std::optional<UrlComponent> component_of(State s) {
  switch (s) {
    case State::kProtocol:
      return UrlComponent::kProtocol;
    case State::kUsername:
      return UrlComponent::kUsername;
    case State::kPassword:
      return UrlComponent::kPassword;
    case State::kHostname:
      return UrlComponent::kHostname;
    case State::kPort:
      return UrlComponent::kPort;
    case State::kPathname:
      return UrlComponent::kPathname;
    case State::kSearch:
      return UrlComponent::kSearch;
    case State::kHash:
      return UrlComponent::kHash;
    default:
      return std::nullopt;
  }
}

// Declared ahead because the constructor parser compiles the protocol while it is still splitting
// the string.
Result<UrlPattern::Component> compile_component(std::string_view input, EncodingCallback encode,
                                                ComponentOptions options);

class ConstructorParser {
 public:
  ConstructorParser(std::string_view input, std::vector<Token> tokens)
      : input_(input), tokens_(std::move(tokens)) {}

  Result<UrlPatternInit> run() {
    while (token_index_ < tokens_.size()) {
      // One token is the normal step. rewind and change_state set it to 0 because they have
      // already placed token_index_, and the token there must still be examined in the new state.
      token_increment_ = 1;
      if (tokens_[token_index_].type == TokenType::kEnd) {
        // The end was reached without a ":" delimiter, so the string has no protocol. Parsing
        // starts over from the first token, which decides between hash, search and pathname.
        if (state_ == State::kInit) {
          rewind();
          if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else {
            change_state(State::kPathname, 0);
          }
          token_index_ += token_increment_;
          continue;
        }
        // No "@" was found, so the authority has no credentials and is read again as the host. The
        // end token is then met a second time and stores the last component.
        if (state_ == State::kAuthority) {
          rewind_and_set_state(State::kHostname);
          token_index_ += token_increment_;
          continue;
        }
        change_state(State::kDone, 0);
        break;
      }
      if (tokens_[token_index_].type == TokenType::kOpen) {
        ++group_depth_;
        token_index_ += token_increment_;
        continue;
      }
      // Tokens inside "{...}" never change the state, so a "/" or ":" in a group does not cut a
      // component in two. The closing brace that ends the group falls through to the switch.
      if (group_depth_ > 0) {
        if (tokens_[token_index_].type == TokenType::kClose) {
          --group_depth_;
        } else {
          token_index_ += token_increment_;
          continue;
        }
      }
      switch (state_) {
        case State::kInit:
          if (is_char(token_index_, ":")) rewind_and_set_state(State::kProtocol);
          break;
        case State::kProtocol:
          if (is_char(token_index_, ":")) {
            // Must run before change_state: it reads the protocol text through component_start_,
            // and the flag it sets decides the default pathname.
            if (auto computed = compute_special_scheme_flag(); !computed) {
              return make_error(computed.error());
            }
            // Without "//" only the ":" is skipped, and just a special scheme goes on to an
            // authority. With "//" the three tokens ":", "/" and "/" are skipped for any scheme.
            State next = State::kPathname;
            std::size_t skip = 1;
            if (is_char(token_index_ + 1, "/") && is_char(token_index_ + 2, "/")) {
              next = State::kAuthority;
              skip = 3;
            } else if (protocol_is_special_) {
              next = State::kAuthority;
            }
            change_state(next, skip);
          }
          break;
        case State::kAuthority:
          if (is_char(token_index_, "@")) {
            rewind_and_set_state(State::kUsername);
          } else if (is_char(token_index_, "/") || is_search_prefix() || is_hash_prefix()) {
            rewind_and_set_state(State::kHostname);
          }
          break;
        case State::kUsername:
          if (is_char(token_index_, ":")) {
            change_state(State::kPassword, 1);
          } else if (is_char(token_index_, "@")) {
            change_state(State::kHostname, 1);
          }
          break;
        case State::kPassword:
          if (is_char(token_index_, "@")) change_state(State::kHostname, 1);
          break;
        case State::kHostname:
          // Colons inside brackets belong to an IPv6 address, so in "[::1]:8080" only the last one
          // starts the port.
          if (is_char(token_index_, "[")) {
            ++ipv6_bracket_depth_;
          } else if (is_char(token_index_, "]")) {
            --ipv6_bracket_depth_;
          } else if (is_char(token_index_, ":") && ipv6_bracket_depth_ == 0) {
            change_state(State::kPort, 1);
          } else if (is_char(token_index_, "/")) {
            change_state(State::kPathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          }
          break;
        case State::kPort:
          if (is_char(token_index_, "/")) {
            change_state(State::kPathname, 0);
          } else if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          }
          break;
        case State::kPathname:
          if (is_search_prefix()) {
            change_state(State::kSearch, 1);
          } else if (is_hash_prefix()) {
            change_state(State::kHash, 1);
          }
          break;
        case State::kSearch:
          if (is_hash_prefix()) change_state(State::kHash, 1);
          break;
        case State::kHash:
        case State::kDone:
          break;
      }
      token_index_ += token_increment_;
    }
    return std::move(result_);
  }

 private:
  // Looking past the end yields the end token, whose value is empty, so is_char is false there and
  // callers need no bounds check of their own. The list is never empty, because the tokenizer
  // always appends that token.
  const Token& safe_token(std::size_t index) const {
    return index < tokens_.size() ? tokens_[index] : tokens_.back();
  }

  // A "non-special pattern char": a plain, escaped or invalid character token with this value.
  bool is_char(std::size_t index, std::string_view value) const {
    const Token& token = safe_token(index);
    if (token.value != value) return false;
    return token.type == TokenType::kChar || token.type == TokenType::kEscapedChar ||
           token.type == TokenType::kInvalidChar;
  }

  bool is_hash_prefix() const { return is_char(token_index_, "#"); }

  bool is_search_prefix() const {
    if (is_char(token_index_, "?")) return true;
    if (tokens_[token_index_].value != "?") return false;
    if (token_index_ == 0) return true;
    const TokenType previous = safe_token(token_index_ - 1).type;
    return previous != TokenType::kName && previous != TokenType::kRegexp &&
           previous != TokenType::kClose && previous != TokenType::kAsterisk;
  }

  // Cuts raw input between two token offsets, so backslashes and braces inside the component are
  // kept for the strict second pass. The current token itself is not included.
  std::string make_component_string() const {
    const std::size_t start = safe_token(component_start_).index;
    const std::size_t end = tokens_[token_index_].index;
    return std::string(input_.substr(start, end - start));
  }

  void rewind() {
    token_index_ = component_start_;
    token_increment_ = 0;
  }
  void rewind_and_set_state(State s) {
    rewind();
    state_ = s;
  }

  void change_state(State next, std::size_t skip) {
    // Has to come first, because the text is cut using the old state_, component_start_ and
    // token_index_, which are all replaced below.
    if (auto c = component_of(state_)) result_[*c] = make_component_string();
    if (state_ != State::kInit && next != State::kDone) {
      const bool before_host = state_ == State::kProtocol || state_ == State::kAuthority ||
                               state_ == State::kUsername || state_ == State::kPassword;
      const bool before_path = before_host || state_ == State::kHostname || state_ == State::kPort;
      const bool before_search = before_path || state_ == State::kPathname;
      if (before_host &&
          (next == State::kPort || next == State::kPathname || next == State::kSearch ||
           next == State::kHash) &&
          !result_[UrlComponent::kHostname]) {
        result_[UrlComponent::kHostname] = "";
      }
      if (before_path && (next == State::kSearch || next == State::kHash) &&
          !result_[UrlComponent::kPathname]) {
        result_[UrlComponent::kPathname] = protocol_is_special_ ? "/" : "";
      }
      if (before_search && next == State::kHash && !result_[UrlComponent::kSearch]) {
        result_[UrlComponent::kSearch] = "";
      }
    }
    state_ = next;
    token_index_ += skip;
    component_start_ = token_index_;
    token_increment_ = 0;
  }

  Result<void> compute_special_scheme_flag() {
    // Compiles the protocol as a pattern and tries the special schemes on it, so "http*" and "*"
    // count as special as well.
    auto protocol = compile_component(make_component_string(), canonicalize_protocol, {});
    if (!protocol) return make_error(protocol.error());
    protocol_is_special_ = false;
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
      if (protocol->matches(scheme)) protocol_is_special_ = true;
    }
    return {};
  }

  std::string_view input_;
  std::vector<Token> tokens_;
  UrlPatternInit result_;
  std::size_t component_start_ = 0;
  std::size_t token_index_ = 0;
  std::size_t token_increment_ = 1;
  // Braces opened and not yet closed.
  std::size_t group_depth_ = 0;
  int ipv6_bracket_depth_ = 0;
  bool protocol_is_special_ = false;
  State state_ = State::kInit;
};

Result<UrlPattern::Component> compile_component(std::string_view input, EncodingCallback encode,
                                                ComponentOptions options) {
  auto parts = parse_pattern_string(input, options, encode);
  if (!parts) return make_error(parts.error());
  UrlPattern::Component component;
  component.parts = std::move(*parts);
  component.prefix_code_point = std::string(options.prefix);
  std::string current;
  for (const UrlPattern::Part& part : component.parts) {
    if (part.wildcard) {
      current += part.prefix;
      component.pieces.push_back(std::move(current));
      current.clear();
    } else {
      current += part.value;
    }
  }
  // Added even when empty: matches takes the last piece as the required ending, and an empty one
  // allows any ending.
  component.pieces.push_back(std::move(current));
  return component;
}

// Looks only at the opening characters, because the text is still pattern syntax: the bracket may
// come first or stand behind a "{" or a backslash.
bool hostname_is_ipv6(std::string_view s) {
  if (s.size() < 2) return false;
  return s[0] == '[' || ((s[0] == '{' || s[0] == '\\') && s[1] == '[');
}

}  // namespace

// ---------------------------------------------------------------------------------------------

bool UrlPattern::Component::matches(std::string_view value) const {
  // A single piece means no wildcard, so the whole value must be equal.
  if (pieces.size() == 1) return value == pieces.front();
  const std::string& first = pieces.front();
  const std::string& last = pieces.back();
  // Keeps the first and last piece from sharing characters. For "ab*ba" the value "aba" starts
  // with "ab" and ends with "ba", but its 3 characters are fewer than the 4 needed.
  if (value.size() < first.size() + last.size()) return false;
  if (!value.starts_with(first) || !value.ends_with(last)) return false;
  // Between the first and last piece, taking each middle piece at its leftmost place leaves the
  // most room for the rest, so the greedy search is exact for "*"-only patterns.
  std::string_view middle = value.substr(first.size(), value.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
    const std::size_t found = middle.find(pieces[i]);
    if (found == std::string_view::npos) return false;
    // Continues behind the piece just found, so the middle pieces must occur in order and without
    // overlap.
    middle.remove_prefix(found + pieces[i].size());
  }
  return true;
}

Result<UrlPatternInit> UrlPattern::parse_constructor_string(std::string_view constructor_string) {
  // Held in a local because the constructor parser views it and token offsets refer to this
  // converted text, which can differ in length from the argument.
  const std::string input = to_scalar_values(constructor_string);
  auto tokens = Tokenizer(input, Policy::kLenient).run();
  if (!tokens) return make_error(tokens.error());
  auto init = ConstructorParser(input, std::move(*tokens)).run();
  if (!init) return init;
  // Without a base URL there is nothing to take a missing protocol from.
  if (!(*init)[UrlComponent::kProtocol]) {
    return make_error("URL pattern '" + std::string(constructor_string) +
                      "' gives no protocol and has no base URL");
  }
  return init;
}

// Each component may be given with or without its delimiter, and one that is absent accepts any
// value. Delimiters are removed before the scheme is compared, so "https:" and "https" act alike.
Result<UrlPattern> UrlPattern::compile_components(const UrlPatternInit& init) {
  UrlPatternInit processed;
  for (std::size_t i = 0; i < kUrlComponentCount; ++i) {
    if (init.components[i]) processed.components[i] = to_scalar_values(*init.components[i]);
  }
  if (auto& protocol = processed[UrlComponent::kProtocol]; protocol && protocol->ends_with(':')) {
    protocol->pop_back();
  }
  if (auto& search = processed[UrlComponent::kSearch]; search && search->starts_with('?')) {
    search->erase(0, 1);
  }
  if (auto& hash = processed[UrlComponent::kHash]; hash && hash->starts_with('#')) {
    hash->erase(0, 1);
  }
  for (auto& component : processed.components) {
    if (!component) component = "*";
  }
  const std::string& protocol_text = *processed[UrlComponent::kProtocol];
  // A parsed address has an empty port when it uses its scheme's default, so "https" with port
  // "443" must compile to an empty port to match it. This needs a literal scheme: with "http*" the
  // port is kept as given.
  if (is_special_scheme(protocol_text) &&
      *processed[UrlComponent::kPort] == default_port(protocol_text)) {
    processed[UrlComponent::kPort] = "";
  }

  UrlPattern pattern;
  const auto set = [&](UrlComponent c, EncodingCallback encode,
                       ComponentOptions options) -> Result<void> {
    auto compiled = compile_component(*processed[c], encode, options);
    if (!compiled) return make_error(compiled.error());
    pattern.components_[index_of(c)] = std::move(*compiled);
    return {};
  };
  const std::string& hostname = *processed[UrlComponent::kHostname];
  // Every entry is compiled before any result is checked, and the loop then returns the first
  // error in this order.
  const Result<void> steps[] = {
      set(UrlComponent::kProtocol, canonicalize_protocol, {}),
      set(UrlComponent::kUsername, canonicalize_username, {}),
      set(UrlComponent::kPassword, canonicalize_username, {}),
      set(UrlComponent::kHostname,
          hostname_is_ipv6(hostname) ? canonicalize_ipv6_hostname : canonicalize_pattern_hostname,
          {}),
      set(UrlComponent::kPort, canonicalize_pattern_port, {}),
  };
  for (const auto& step : steps) {
    if (!step) return make_error(step.error());
  }
  bool special = false;
  // Tested on the compiled protocol, so it can run only after the steps above have succeeded. One
  // matching special scheme is enough to give the path the rules of a special URL and "/" as its
  // prefix.
  for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"}) {
    if (pattern.components_[index_of(UrlComponent::kProtocol)].matches(scheme)) special = true;
  }
  const Result<void> rest[] = {
      special ? set(UrlComponent::kPathname, canonicalize_pathname, {"/"})
              : set(UrlComponent::kPathname, canonicalize_opaque_pathname, {}),
      set(UrlComponent::kSearch, canonicalize_search, {}),
      set(UrlComponent::kHash, canonicalize_hash, {}),
  };
  for (const auto& step : rest) {
    if (!step) return make_error(step.error());
  }
  return pattern;
}

Result<UrlPattern> UrlPattern::compile(std::string_view constructor_string) {
  auto init = parse_constructor_string(constructor_string);
  if (!init) return make_error(init.error());
  for (UrlComponent c : {UrlComponent::kSearch, UrlComponent::kHash}) {
    if (!(*init)[c] || (*init)[c]->empty()) (*init)[c] = "*";
  }
  if (auto& path = (*init)[UrlComponent::kPathname]; !path || path->empty() || *path == "/") {
    path = "*";
  }
  auto pattern = compile_components(*init);
  if (!pattern) return make_error(pattern.error());
  // Keeps the text exactly as given, before any conversion or widening.
  pattern->text_ = std::string(constructor_string);
  return pattern;
}

bool UrlPattern::matches(const UrlComponents& address) const {
  // All components must match. Values are compared byte for byte, so they must already be
  // canonical, as both UrlComponents::of functions produce them.
  for (std::size_t i = 0; i < kUrlComponentCount; ++i) {
    if (!components_[i].matches(address.values[i])) return false;
  }
  return true;
}

bool UrlPattern::matches(const url::Url& address) const {
  return matches(UrlComponents::of(address));
}

bool UrlPattern::matches(std::string_view address) const {
  // An address that does not parse matches no pattern, not even one made only of wildcards.
  const auto parsed = url::Url::parse(address);
  return parsed && matches(*parsed);
}

std::string UrlPattern::component_pattern(UrlComponent c) const {
  const Component& component = components_[index_of(c)];
  return generate_pattern_string(component.parts, {component.prefix_code_point});
}

UrlComponents UrlComponents::of(const url::Url& address) {
  UrlComponents out;
  out.values[index_of(UrlComponent::kProtocol)] = address.scheme();
  out.values[index_of(UrlComponent::kUsername)] = address.username();
  out.values[index_of(UrlComponent::kPassword)] = address.password();
  out.values[index_of(UrlComponent::kHostname)] = address.hostname();
  out.values[index_of(UrlComponent::kPort)] = address.port();
  out.values[index_of(UrlComponent::kPathname)] = address.pathname();
  std::string search = address.search();
  // The leading delimiter is dropped here and for the hash below, because patterns are compiled
  // without it; an empty value has none to drop.
  if (!search.empty()) search.erase(0, 1);
  out.values[index_of(UrlComponent::kSearch)] = std::move(search);
  std::string hash = address.hash();
  if (!hash.empty()) hash.erase(0, 1);
  out.values[index_of(UrlComponent::kHash)] = std::move(hash);
  return out;
}

// Canonicalises separately given components the way a parsed address would have them. A component
// that is not given stays empty, unlike in a pattern, where it means "*". One invalid component
// makes the whole result empty, and the error text is discarded.
std::optional<UrlComponents> UrlComponents::of(const UrlPatternInit& input) {
  UrlComponents out;
  const auto given = [&](UrlComponent c) -> std::optional<std::string> {
    if (!input[c]) return std::nullopt;
    return to_scalar_values(*input[c]);
  };
  const auto store = [&](UrlComponent c, Canonical value) {
    if (!value) return false;
    out.values[index_of(c)] = std::move(*value);
    return true;
  };
  // Comes first because the canonical protocol selects the host and path rules and the default
  // port used below.
  if (auto protocol = given(UrlComponent::kProtocol)) {
    if (protocol->ends_with(':')) protocol->pop_back();
    if (!store(UrlComponent::kProtocol, canonicalize_protocol(*protocol))) return std::nullopt;
  }
  const std::string protocol = out[UrlComponent::kProtocol];
  // A missing protocol gets the special-scheme rules for host and path, but it has no default
  // port, so "443" is kept without a protocol and becomes "" with "https".
  const bool special_or_empty = protocol.empty() || is_special_scheme(protocol);
  if (auto v = given(UrlComponent::kUsername)) {
    if (!store(UrlComponent::kUsername, canonicalize_username(*v))) return std::nullopt;
  }
  if (auto v = given(UrlComponent::kPassword)) {
    if (!store(UrlComponent::kPassword, canonicalize_username(*v))) return std::nullopt;
  }
  if (auto v = given(UrlComponent::kHostname)) {
    if (!store(UrlComponent::kHostname, canonicalize_hostname(*v, special_or_empty))) {
      return std::nullopt;
    }
  }
  if (auto v = given(UrlComponent::kPort)) {
    if (!store(UrlComponent::kPort, canonicalize_port(*v, protocol))) return std::nullopt;
  }
  if (auto v = given(UrlComponent::kPathname)) {
    auto canonical =
        special_or_empty ? canonicalize_pathname(*v) : canonicalize_opaque_pathname(*v);
    if (!store(UrlComponent::kPathname, std::move(canonical))) return std::nullopt;
  }
  if (auto v = given(UrlComponent::kSearch)) {
    if (v->starts_with('?')) v->erase(0, 1);
    if (!store(UrlComponent::kSearch, canonicalize_search(*v))) return std::nullopt;
  }
  if (auto v = given(UrlComponent::kHash)) {
    if (v->starts_with('#')) v->erase(0, 1);
    if (!store(UrlComponent::kHash, canonicalize_hash(*v))) return std::nullopt;
  }
  return out;
}

}  // namespace orvel::pattern
