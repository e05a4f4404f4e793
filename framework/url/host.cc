/*
 * Turns the host text of a URL into its serialised form, or nothing when it is invalid.
 * `parse_host` picks the route: bracketed text goes to the IPv6 parser, an opaque host is only
 * checked and encoded, and the rest is decoded, converted to an ASCII domain and, if its last
 * label looks numeric, parsed as IPv4. `domain_to_ascii` can also be called by itself and does no
 * IPv4 step. The only shared state is the ICU object, made on first use.
 */
#include "framework/url/host.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "framework/url/encoding.h"
#include "framework/url/url.h"

namespace orvel::url {
namespace internal {
namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool is_ascii_hex_digit(char c) {
  return is_ascii_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Precondition: `c` is an ASCII hex digit, since nothing is checked here. Setting bit 0x20 folds
// upper case to lower, so 'F' and 'f' both give 15.
int hex_value(char c) {
  if (is_ascii_digit(c)) return c - '0';
  return (c | 0x20) - 'a' + 10;
}

bool is_forbidden_host_code_point(unsigned char c) {
  // The explicit length is needed because the list begins with a NUL, which would otherwise end
  // the literal at once.
  static constexpr std::string_view kForbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
  return kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

// '%' is refused here but not in opaque hosts: a domain has already been percent-decoded when it
// is tested, so a '%' still present is a literal one.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// The Standard's IPv4 number parser. Values past 2^32 saturate: every caller only compares them
// against limits of at most 2^32, and saturating keeps a long run of digits from overflowing.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  // The prefix is removed before the digits are read, so "0x" alone has none left and yields 0.
  // "010" is octal and yields 8, while "08" yields nothing.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  constexpr std::uint64_t kSaturated = std::uint64_t{1} << 33;
  std::uint64_t value = 0;
  for (char c : input) {
    unsigned digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    value = value * radix + digit;
    // Clamping after each digit keeps the next step, at most 2^33 * 16 + 15, well inside 64 bits.
    if (value > kSaturated) value = kSaturated;
  }
  return value;
}

bool ends_in_a_number(std::string_view domain) {
  if (domain.empty()) return false;
  if (domain.back() == '.') domain.remove_suffix(1);
  std::size_t dot = domain.rfind('.');
  std::string_view last = dot == std::string_view::npos ? domain : domain.substr(dot + 1);
  // An all-digit label counts even if it is no valid number. "a.08" is therefore sent to
  // `parse_ipv4`, which refuses it, instead of passing as a domain name.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    std::size_t dot = input.find('.', start);
    parts.push_back(input.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
    // Ends the split early, so that a host with very many dots does not build a long list.
    if (parts.size() > 5) return std::nullopt;
  }
  // One trailing dot is allowed: "1.2.3.4." splits into five parts, the last of them empty.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    std::optional<std::uint64_t> number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  std::uint64_t address = numbers.back();
  if (address >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));

  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out += '.';
  }
  return out;
}

// Takes the text between the brackets. `piece_index` is the next of the eight 16-bit pieces to
// fill, and `compress` is the index just after the piece reserved for "::", or -1 while none has
// been seen.
std::optional<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  int piece_index = 0;
  int compress = -1;
  std::size_t pointer = 0;
  auto at = [&](std::size_t i) { return i < input.size() ? input[i] : '\0'; };
  auto at_end = [&] { return pointer >= input.size(); };

  if (at(pointer) == ':' && !at_end()) {
    // A single leading colon is invalid; only "::" may open an address.
    if (at(pointer + 1) != ':' || pointer + 1 >= input.size()) return std::nullopt;
    pointer += 2;
    compress = ++piece_index;
  }
  while (!at_end()) {
    if (piece_index == 8) return std::nullopt;
    if (input[pointer] == ':') {
      // A colon met at the start of a piece is the second one of "::", which may occur only once.
      if (compress != -1) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && !at_end() && is_ascii_hex_digit(input[pointer])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[pointer]));
      ++pointer;
      ++length;
    }
    if (!at_end() && input[pointer] == '.') {
      if (length == 0) return std::nullopt;
      // The digits just read as hex belong to a dotted IPv4 tail, so they are read again as
      // decimal. The tail fills two pieces, which is why `piece_index` may be at most 6.
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (!at_end()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (input[pointer] == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at_end() || !is_ascii_digit(input[pointer])) return std::nullopt;
        while (!at_end() && is_ascii_digit(input[pointer])) {
          int number = input[pointer] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            // A leading zero is refused here, whereas `parse_ipv4_number` takes it as an octal
            // prefix.
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (!at_end() && input[pointer] == ':') {
      ++pointer;
      // A single colon must be followed by another piece, so "1:" fails.
      if (at_end()) return std::nullopt;
    } else if (!at_end()) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress != -1) {
    // Moves the pieces after "::" to the end, last one first, leaving zeros in the gap. For "::1",
    // `compress` is 1 and the value sits in piece 1; one swap takes it to piece 7.
    int swaps = piece_index - compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }

  // Serialization: the first longest run of two or more zero pieces becomes "::".
  int best_start = -1, best_length = 1;
  for (int i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && address[j] == 0) ++j;
    // Starting from a length of 1 leaves a lone zero piece uncompressed, and the strict comparison
    // keeps the first of equally long runs.
    if (j - i > best_length) best_start = i, best_length = j - i;
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == best_start) {
      // The piece before the run has already written its own colon, so one more completes "::"; at
      // index 0 nothing has been written yet.
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::uint16_t piece = address[i];
    bool started = false;
    for (int shift = 12; shift >= 0; shift -= 4) {
      unsigned nibble = (piece >> shift) & 0xF;
      // Leading zeros are skipped, but the last nibble is always written, so a zero piece prints
      // as "0".
      if (nibble != 0 || started || shift == 0) {
        out += kHex[nibble];
        started = true;
      }
    }
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// Case and "%XX" sequences stay as they are, and no IPv4 reading is tried. Empty input gives an
// empty host, not a failure.
std::optional<std::string> parse_opaque_host(std::string_view input) {
  for (char c : input) {
    if (is_forbidden_host_code_point(static_cast<unsigned char>(c))) return std::nullopt;
  }
  std::string out;
  out.reserve(input.size());
  append_encoded(out, input, EncodeSet::kC0Control);
  return out;
}

// The ICU object for the Standard's UTS #46 options. ICU's UTS46 objects are immutable once made
// and may be shared by threads.
const UIDNA* uts46() {
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    UIDNA* made =
        uidna_openUTS46(UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ | UIDNA_NONTRANSITIONAL_TO_ASCII |
                            UIDNA_NONTRANSITIONAL_TO_UNICODE,
                        &status);
    // A failed open is remembered as null for the life of the process, and each later non-ASCII
    // domain is then refused.
    return U_SUCCESS(status) ? made : nullptr;
  }();
  return idna;
}

// ICU always checks hyphens and DNS lengths; the Standard asks for neither (CheckHyphens and
// VerifyDnsLength off), so these errors are dropped. Every other error is a failure.
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

std::optional<std::string> uts46_to_ascii(std::string_view domain) {
  const UIDNA* idna = uts46();
  // The size cap keeps the casts to int32_t below in range, the 64 spare bytes included.
  if (idna == nullptr || domain.size() > (1u << 28)) return std::nullopt;
  std::string out(domain.size() + 64, '\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && attempt == 0) {
      // On overflow ICU reports the length it needs, so the second attempt has a buffer of exactly
      // that size.
      out.assign(static_cast<std::size_t>(length), '\0');
      continue;
    }
    // Errors in the domain itself arrive in `info.errors`, not in `status`, so both must be
    // tested. An exactly filled buffer only sets a warning, which U_FAILURE does not count.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  // Brackets are tested before `is_opaque`, so both kinds of host accept IPv6 addresses.
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (is_opaque) return parse_opaque_host(input);
  // Percent-decoding, then UTF-8 decoding with replacement; most hosts need neither copy.
  std::string decoded;
  std::string_view domain = input;
  if (input.find('%') != std::string_view::npos) {
    decoded = percent_decode(input);
    domain = decoded;
  }
  if (!is_well_formed_utf8(domain)) {
    std::string repaired = to_well_formed_utf8(domain);
    decoded = std::move(repaired);
    // `domain` is a view, so it must be pointed at `decoded` again each time that string is
    // replaced.
    domain = decoded;
  }
  std::optional<std::string> ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace internal

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  for (char c : domain) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::optional<std::string> result;
  if (ascii) {
    // The Standard's result for an all-ASCII domain without beStrict is its lower-case form;
    // even "xn--" labels are kept as they are, valid Punycode or not.
    result.emplace(domain);
    for (char& c : *result) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
    }
  } else if (internal::is_well_formed_utf8(domain)) {
    // Ill-formed UTF-8 is refused here, not repaired; `parse_host` does its repair before calling.
    result = internal::uts46_to_ascii(domain);
  }
  if (!result || result->empty()) return std::nullopt;
  // Both routes are checked after conversion, because decoding can bring in delimiters: "a%2Fb"
  // arrives from `parse_host` as "a/b" and is refused.
  for (char c : *result) {
    if (internal::is_forbidden_domain_code_point(static_cast<unsigned char>(c)))
      return std::nullopt;
  }
  return result;
}

}  // namespace orvel::url
