// Layout of a parsed Url: `href_` is the serialization,
//
//   scheme ":" [ "//" [ username [ ":" password ] "@" ] host [ ":" port ] ] [ "/." ] path
//   [ "?" query ] [ "#" fragment ]
//
// and the offsets mark [username_start_, username_end_), [password_start_, password_end_),
// [host_start_, host_end_), [path_start_, path_end_) (after any "/." prefix), the query's "?" at
// path_end_ when present and the fragment's "#" at query_end_ when present. Components that are
// absent have empty ranges.
#include "framework/url/url.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/url/encoding.h"
#include "framework/url/host.h"

namespace orvel::url {
namespace {

using internal::append_encoded;
using internal::EncodeSet;

// Default ports of the special schemes; -1 for "file", which has none; -2 when not special.
int default_port(std::string_view scheme) {
  // Neither negative result can equal a parsed port, which lies in 0 to 65535, so the comparison
  // in the port state drops a port only for a scheme that has a default.
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  if (scheme == "file") return -1;
  return -2;
}

bool is_special_scheme(std::string_view scheme) { return default_port(scheme) != -2; }

// Takes an int so that the parser can pass its end-of-input value, -1, which matches no range
// here; bytes from 0x80 up do not match either.
bool is_ascii_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// Accepts both "C:" and "C|". The path state rewrites the second form to the first when it stores
// the segment.
bool is_windows_drive_letter(std::string_view s) {
  return s.size() == 2 && is_ascii_alpha(s[0]) && (s[1] == ':' || s[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view s) {
  return is_windows_drive_letter(s) && s[1] == ':';
}

// The two characters must end the text or be followed by a delimiter: "C|/x" and "C|" qualify,
// while "C|x" is an ordinary segment.
bool starts_with_windows_drive_letter(std::string_view s) {
  if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
  if (s.size() == 2) return true;
  char c = s[2];
  return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Folds ASCII letters only, which is enough for its callers: they compare against "%2e" forms.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (to_lower(a[i]) != to_lower(b[i])) return false;
  }
  return true;
}

bool is_single_dot_segment(std::string_view s) {
  return s == "." || equals_ignoring_case(s, "%2e");
}

bool is_double_dot_segment(std::string_view s) {
  return s == ".." || equals_ignoring_case(s, ".%2e") || equals_ignoring_case(s, "%2e.") ||
         equals_ignoring_case(s, "%2e%2e");
}

// The input as the parser reads it: ill-formed UTF-8 repaired, leading and trailing C0 controls
// and spaces removed, and every tab and newline removed.
std::string clean_input(std::string_view raw) {
  // Trimming compares unsigned values. With a signed char, bytes of multi-byte characters would be
  // negative and would be trimmed as if they were controls.
  std::size_t start = 0, end = raw.size();
  while (start < end && static_cast<unsigned char>(raw[start]) <= 0x20) ++start;
  while (end > start && static_cast<unsigned char>(raw[end - 1]) <= 0x20) --end;
  raw = raw.substr(start, end - start);
  // Declared outside the branch because `raw` may become a view into it and is still read by the
  // loop below.
  std::string repaired;
  if (!internal::is_well_formed_utf8(raw)) {
    repaired = internal::to_well_formed_utf8(raw);
    raw = repaired;
  }
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

// The URL record of the Standard while it is being parsed; `Parser::finish` turns it into a Url.
struct Parser {
  std::string scheme;
  // Held in encoded form, as they will appear in the serialization; `finish` copies them
  // unchanged.
  std::string username, password;
  std::optional<std::string> host;  // serialized
  std::optional<std::uint16_t> port;
  bool opaque_path = false;
  std::string opaque;             // the path when `opaque_path`
  std::vector<std::string> path;  // the path segments otherwise
  // Also distinguishes null from empty: an empty query still writes its "?" and an empty fragment
  // its "#".
  std::optional<std::string> query, fragment;
  bool is_special = false;  // kept with `scheme` by `set_scheme`; the parser asks at every byte

  bool special() const { return is_special; }

  // Set the scheme through here, since a direct assignment would leave `is_special` stale and
  // change how backslashes, hosts and queries are read.
  void set_scheme(std::string value) {
    scheme = std::move(value);
    is_special = is_special_scheme(scheme);
  }

  void shorten_path() {
    if (scheme == "file" && path.size() == 1 && is_normalized_windows_drive_letter(path[0])) return;
    if (!path.empty()) path.pop_back();
  }

  // Takes the components of an already parsed URL, for parsing relative to it.
  static Parser from(const Url& url) {
    // The fragment is deliberately absent from the copy, as a relative reference never inherits
    // it.
    Parser p;
    p.set_scheme(url.scheme_);
    p.username = url.username();
    p.password = url.password();
    // Tests the flag and not the text, because `hostname()` is "" for a null host and for an empty
    // one alike.
    if (url.has_host_) p.host = url.hostname();
    if (url.has_port_) p.port = url.port_;
    p.opaque_path = url.has_opaque_path_;
    std::string_view path =
        std::string_view(url.href_).substr(url.path_start_, url.path_end_ - url.path_start_);
    if (p.opaque_path) {
      p.opaque = path;
    } else if (!path.empty()) {
      // Segments never hold "/", so the serialized path splits back into them.
      path.remove_prefix(1);
      // Empty segments must survive the split: "/a//b" gives "a", "", "b", and "/" gives one empty
      // segment. Joining them again in `finish` restores the same path.
      for (std::size_t start = 0;;) {
        std::size_t slash = path.find('/', start);
        p.path.emplace_back(
            path.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
      }
    }
    if (url.has_query_)
      p.query = url.href_.substr(url.path_end_ + 1, url.query_end_ - url.path_end_ - 1);
    return p;
  }

  // Builds `href_` from left to right and records each offset as it is reached, so the order of
  // the appends is the layout. It moves `scheme` out, hence the rvalue qualifier: the parser is
  // not to be used afterwards.
  std::optional<Url> finish() && {
    Url url;
    std::string& out = url.href_;
    out.reserve(scheme.size() + username.size() + password.size() + (host ? host->size() : 0) +
                opaque.size() + path.size() * 8 + (query ? query->size() : 0) +
                (fragment ? fragment->size() : 0) + 16);
    // The cast can wrap for a huge string, but the size check further down rejects the result
    // before any offset is used.
    auto mark = [&out] { return static_cast<std::uint32_t>(out.size()); };
    out += scheme;
    out += ':';
    // Without a host these four offsets keep this value, right after the scheme's ":", which makes
    // both credentials read as empty.
    url.username_start_ = url.username_end_ = url.password_start_ = url.password_end_ = mark();
    if (host) {
      out += "//";
      url.username_start_ = mark();
      out += username;
      // The password range starts out empty here and is moved past the ":" only when there is a
      // password.
      url.username_end_ = url.password_start_ = url.password_end_ = mark();
      if (!password.empty()) {
        out += ':';
        url.password_start_ = mark();
        out += password;
        url.password_end_ = mark();
      }
      if (!username.empty() || !password.empty()) out += '@';
    }
    url.host_start_ = mark();
    if (host) out += *host;
    url.host_end_ = mark();
    if (host && port) {
      out += ':';
      out += std::to_string(*port);
    }
    if (!host && !opaque_path && path.size() > 1 && path[0].empty()) out += "/.";
    url.path_start_ = mark();
    if (opaque_path) {
      out += opaque;
    } else {
      // No segments give an empty path, while a single empty segment gives "/".
      for (const std::string& segment : path) {
        out += '/';
        out += segment;
      }
    }
    url.path_end_ = mark();
    if (query) {
      out += '?';
      out += *query;
    }
    // Without a query this equals `path_end_`, which is how `search()` recognizes an absent one.
    url.query_end_ = mark();
    if (fragment) {
      out += '#';
      out += *fragment;
    }
    // Offsets are 32-bit; an address past 4 GiB is refused rather than mis-indexed.
    if (out.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    url.scheme_ = std::move(scheme);
    // The flags carry what offsets cannot: a null host and an empty one both have an empty range.
    url.has_host_ = host.has_value();
    url.has_port_ = port.has_value();
    url.port_ = port.value_or(0);
    url.has_query_ = query.has_value();
    url.has_fragment_ = fragment.has_value();
    url.has_opaque_path_ = opaque_path;
    return url;
  }

  // The basic URL parser (without state override) over the cleaned input.
  static std::optional<Url> run(const std::string& input, const Url* base_url);
};

// A state machine that reads one byte per turn. A state that wants the next state to see the same
// byte steps `p` back, which cancels the loop's increment. `buffer` is shared by the states, so
// each one that fills it must empty it before handing over, unless the next state is meant to
// continue it.
std::optional<Url> Parser::run(const std::string& input, const Url* base_url) {
  enum class State {
    kSchemeStart,
    kScheme,
    kNoScheme,
    kSpecialRelativeOrAuthority,
    kPathOrAuthority,
    kRelative,
    kRelativeSlash,
    kSpecialAuthoritySlashes,
    kSpecialAuthorityIgnoreSlashes,
    kAuthority,
    kHost,
    kPort,
    kFile,
    kFileSlash,
    kFileHost,
    kPathStart,
    kPath,
    kOpaquePath,
    kQuery,
    kFragment,
  };
  constexpr int kEof = -1;

  // `base` points into this local copy, which therefore has to outlive the loop.
  std::optional<Parser> base_storage;
  if (base_url) base_storage = from(*base_url);
  const Parser* base = base_storage ? &*base_storage : nullptr;

  Parser url;
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
  // Signed, because `p` drops to -1 when the parser steps back from, or restarts at, the first
  // byte.
  const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input.size());
  // The bytes after position `p`, or an empty view at or near the end, so lookahead needs no
  // bounds check of its own.
  auto remaining = [&](std::ptrdiff_t p) {
    return p + 1 < n ? std::string_view(input).substr(static_cast<std::size_t>(p + 1))
                     : std::string_view();
  };

  for (std::ptrdiff_t p = 0;; ++p) {
    // The conversion to unsigned char keeps input bytes in 0 to 255, so a byte 0xFF cannot be
    // mistaken for `kEof`.
    const int c = p < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(p)]) : kEof;
    switch (state) {
      case State::kSchemeStart:
        if (is_ascii_alpha(c)) {
          buffer += to_lower(static_cast<char>(c));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --p;
        }
        break;

      case State::kScheme:
        if (is_ascii_alpha(c) || is_ascii_digit(c) || c == '+' || c == '-' || c == '.') {
          buffer += to_lower(static_cast<char>(c));
        } else if (c == ':') {
          // A moved-from string has an unspecified value, so the explicit clear below is what
          // guarantees an empty buffer for the next state.
          url.set_scheme(std::move(buffer));
          buffer.clear();
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (url.special() && base && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (url.special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining(p).starts_with('/')) {
            state = State::kPathOrAuthority;
            // Skips the "/" just seen by the lookahead; the next state then examines what follows
            // it.
            ++p;
          } else {
            url.opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          // What looked like a scheme was not one, as in "foo/bar". The increment turns -1 into 0,
          // so the whole input is read again as a relative reference.
          buffer.clear();
          state = State::kNoScheme;
          p = -1;
        }
        break;

      case State::kNoScheme:
        // A relative reference needs a base, and a base with an opaque path has no segments to
        // resolve against, so only a "#" reference works there.
        if (!base || (base->opaque_path && c != '#')) return std::nullopt;
        if (base->opaque_path && c == '#') {
          url.set_scheme(base->scheme);
          url.opaque_path = true;
          url.opaque = base->opaque;
          url.query = base->query;
          url.fragment.emplace();
          state = State::kFragment;
        } else if (base->scheme != "file") {
          state = State::kRelative;
          --p;
        } else {
          state = State::kFile;
          --p;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining(p).starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++p;
        } else {
          state = State::kRelative;
          --p;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kRelative:
        // This state is entered only with a non-null `base`, which the scheme and no-scheme states
        // have checked.
        url.set_scheme(base->scheme);
        if (c == '/' || (url.special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          // Starts from the base and then drops what the reference replaces. "?x" keeps the path,
          // "#x" keeps path and query, and an empty reference keeps everything but the fragment.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            // Drops the base's last segment, so "c" against "/a/b" yields "/a/c".
            url.shorten_path();
            state = State::kPath;
            --p;
          }
        }
        break;

      case State::kRelativeSlash:
        if (url.special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          // One slash means a path from the root: authority parts come from the base, but its path
          // and query do not. The slash is already consumed, so the path state starts at the first
          // segment.
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::kPath;
          --p;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining(p).starts_with('/')) {
          ++p;
        } else {
          --p;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --p;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          // Another "@" shows that the previous one belonged to the credentials. For "a@b@h" the
          // first pass stores "a" and the second handles "%40b", leaving "h" as the host.
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char b : buffer) {
            // Only the first ":" separates username from password; later ones become part of the
            // password, even after a further "@".
            if (b == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            append_encoded(password_token_seen ? url.password : url.username,
                           static_cast<unsigned char>(b), EncodeSet::kUserinfo);
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kHost:
        // A ":" inside brackets belongs to an IPv6 address such as "[::1]" and does not start a
        // port.
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          url.host = internal::parse_host(buffer, !url.special());
          if (!url.host) return std::nullopt;
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          --p;
          // Special schemes require a host; for others the empty buffer goes on to `parse_host`.
          if (url.special() && buffer.empty()) return std::nullopt;
          url.host = internal::parse_host(buffer, !url.special());
          if (!url.host) return std::nullopt;
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPort:
        if (is_ascii_digit(c)) {
          buffer += static_cast<char>(c);
        } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url.special() && c == '\\')) {
          if (!buffer.empty()) {
            unsigned long value = 0;
            for (char d : buffer) {
              value = value * 10 + static_cast<unsigned long>(d - '0');
              // Checking after each digit keeps `value` small however many digits follow, so it
              // cannot overflow. Leading zeros are harmless: "00080" is 80.
              if (value > 65535) return std::nullopt;
            }
            if (static_cast<int>(value) == default_port(url.scheme)) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(value);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --p;
        } else {
          return std::nullopt;
        }
        break;

      case State::kFile:
        url.set_scheme("file");
        // A file URL always has a host, if only an empty one, which makes `finish` write the "//".
        url.host.emplace();
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(
                    std::string_view(input).substr(static_cast<std::size_t>(p)))) {
              url.shorten_path();
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --p;
          }
        } else {
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base && base->scheme == "file") {
            url.host = base->host;
            // At the end of input `p` equals `n`, where `substr` still gives an empty view.
            if (!starts_with_windows_drive_letter(
                    std::string_view(input).substr(static_cast<std::size_t>(std::min(p, n)))) &&
                !base->path.empty() && is_normalized_windows_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::kPath;
          --p;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --p;
          if (is_windows_drive_letter(buffer)) {
            // A drive letter after "file://" is the first path segment, not a host; the buffer
            // is kept for the path state.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host.emplace();
            state = State::kPathStart;
          } else {
            url.host = internal::parse_host(buffer, false);
            if (!url.host) return std::nullopt;
            if (*url.host == "localhost") url.host->clear();
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer += static_cast<char>(c);
        }
        break;

      case State::kPathStart:
        if (url.special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --p;
        } else if (c == '?') {
          url.query.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --p;
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (url.special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          if (is_double_dot_segment(buffer)) {
            url.shorten_path();
            // A dot segment that ends the path leaves a trailing slash: "/a/b/.." becomes "/a/".
            // When a slash follows, the next segment supplies the ending.
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot_segment(buffer)) {
            if (!slash) url.path.emplace_back();
          } else {
            // Only the first segment of a file path can be a drive letter; normalizing it here is
            // what lets `shorten_path` recognize it later.
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.path.push_back(std::move(buffer));
          }
          buffer.clear();
          if (c == '?') {
            url.query.emplace();
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment.emplace();
            state = State::kFragment;
          }
        } else {
          append_encoded(buffer, static_cast<unsigned char>(c), EncodeSet::kPath);
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url.query.emplace();
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment.emplace();
          state = State::kFragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded so that it survives when
          // either is later removed.
          std::string_view rest = remaining(p);
          // In "a:x  ?q" only the second space is encoded, since the first is followed by a space.
          // Spaces at the very end of the input were already trimmed.
          url.opaque += (rest.starts_with('?') || rest.starts_with('#')) ? "%20" : " ";
        } else if (c != kEof) {
          append_encoded(url.opaque, static_cast<unsigned char>(c), EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == '#') {
          url.fragment.emplace();
          state = State::kFragment;
        } else if (c != kEof) {
          // Dereferencing is valid because each transition into this state first emplaces the
          // query; the fragment state depends on the same rule. A further "?" is plain data here.
          append_encoded(*url.query, static_cast<unsigned char>(c),
                         url.special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          append_encoded(*url.fragment, static_cast<unsigned char>(c), EncodeSet::kFragment);
        }
        break;
    }
    // Tested after the switch so that the current state handles the end of input. If it stepped
    // `p` back, the loop goes on and the next state sees the end as well.
    if (p >= n) break;
  }
  return std::move(url).finish();
}

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
  // The cleaned string is a temporary that lives until `run` returns; the resulting Url owns its
  // own text.
  return Parser::run(clean_input(input), base);
}

std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
  // The base is parsed first, so an invalid one fails the call even when `input` is absolute.
  std::optional<Url> base_url = parse(base);
  if (!base_url) return std::nullopt;
  return parse(input, &*base_url);
}

const std::string& Url::href() const { return href_; }

std::string Url::origin() const {
  if (scheme_ == "blob") {
    // The origin of a blob: address is that of the http(s) address in its path, if any.
    std::optional<Url> inner = parse(pathname());
    if (inner && (inner->scheme_ == "http" || inner->scheme_ == "https")) return inner->origin();
    return "null";
  }
  if (!is_special() || scheme_ == "file") return "null";
  std::string out = scheme_ + "://" + hostname();
  if (has_port_) out += ":" + std::to_string(port_);
  return out;
}

std::string Url::protocol() const { return scheme_ + ":"; }

const std::string& Url::scheme() const { return scheme_; }

std::string Url::username() const {
  return href_.substr(username_start_, username_end_ - username_start_);
}

std::string Url::password() const {
  return href_.substr(password_start_, password_end_ - password_start_);
}

std::string Url::host() const {
  std::string out = hostname();
  if (has_port_) out += ":" + std::to_string(port_);
  return out;
}

std::string Url::hostname() const { return href_.substr(host_start_, host_end_ - host_start_); }

std::string Url::port() const { return has_port_ ? std::to_string(port_) : std::string(); }

std::string Url::pathname() const { return href_.substr(path_start_, path_end_ - path_start_); }

std::string Url::search() const {
  // A length of 0 means no query and 1 means a lone "?"; both give "", although `href()` keeps the
  // "?".
  if (query_end_ - path_end_ <= 1) return std::string();
  return href_.substr(path_end_, query_end_ - path_end_);
}

std::string Url::hash() const {
  // Same rule as for `search()`: the fragment runs to the end of `href_`, and a lone "#" counts as
  // empty.
  if (href_.size() - query_end_ <= 1) return std::string();
  return href_.substr(query_end_);
}

bool Url::has_host() const { return has_host_; }

// Also empty when the input spelled out the scheme's default port, since that is stored as null.
std::optional<std::uint16_t> Url::port_number() const {
  if (!has_port_) return std::nullopt;
  return port_;
}

bool Url::is_special() const { return is_special_scheme(scheme_); }

}  // namespace orvel::url
