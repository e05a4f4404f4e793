/*
 * Decides which bytes need percent-encoding, writes and reads the "%XX" form, and checks or
 * repairs UTF-8. The set rules are written once as a recursive function and expanded into lookup
 * tables, which both `append_encoded` overloads consult through `in_encode_set`. The two UTF-8
 * functions share one walker and differ only in their callbacks: the repair copies good ranges and
 * carries on after an error, the check stops at the first one.
 */
#include "framework/url/encoding.h"

#include <array>
#include <cstdint>

namespace orvel::url::internal {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Walks `text` with the Encoding Standard's UTF-8 decoder. `emit(start, length)` receives each
// well-formed sequence as a byte range of `text`; `replace()` is called for each error. Returns
// false as soon as `replace` returns false, so a pure validity check can stop early.
template <typename Emit, typename Replace>
bool walk_utf8(std::string_view text, Emit emit, Replace replace) {
  // `needed` is the number of continuation bytes the current lead byte calls for, 0 between
  // characters; `seen` counts those that have arrived.
  std::size_t needed = 0, seen = 0, start = 0;
  unsigned lower = 0x80, upper = 0xBF;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned byte = static_cast<unsigned char>(text[i]);
    if (needed == 0) {
      start = i;
      if (byte < 0x80) {
        emit(i, 1);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        needed = 1;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        // Only the first continuation byte has a narrower range: after E0 and F0 it shuts out
        // overlong forms, after ED surrogates, after F4 values above U+10FFFF. The full range is
        // restored once that byte has been checked.
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        needed = 2;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        needed = 3;
      } else if (!replace()) {
        return false;
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // The sequence so far is one maximal subpart; this byte starts afresh.
      needed = seen = 0;
      lower = 0x80, upper = 0xBF;
      if (!replace()) return false;
      // Steps back so that the loop's ++i reads this byte again as a possible lead byte. E2 82 41
      // thus gives one error for E2 82, and then "A" is emitted.
      --i;
      continue;
    }
    lower = 0x80, upper = 0xBF;
    if (++seen == needed) {
      emit(start, needed + 1);
      needed = seen = 0;
    }
  }
  // Text that ends inside a sequence counts as one error, however many bytes of it were present.
  if (needed != 0) return replace();
  return true;
}

}  // namespace

namespace {

constexpr bool in_set_slow(unsigned char byte, EncodeSet set) {
  if (byte < 0x20 || byte > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
    case EncodeSet::kQuery:
      return byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>';
    case EncodeSet::kSpecialQuery:
      return byte == '\'' || in_set_slow(byte, EncodeSet::kQuery);
    case EncodeSet::kPath:
      // The backtick is listed here because kQuery does not hold it.
      return byte == '?' || byte == '^' || byte == '`' || byte == '{' || byte == '}' ||
             in_set_slow(byte, EncodeSet::kQuery);
    case EncodeSet::kUserinfo:
      return byte == '/' || byte == ':' || byte == ';' || byte == '=' || byte == '@' ||
             (byte >= '[' && byte <= '^') || byte == '|' || in_set_slow(byte, EncodeSet::kPath);
    case EncodeSet::kComponent:
      // The range '$' to '&' takes in '%', so this is the one set that encodes a percent sign; the
      // others leave an existing "%41" as it is.
      return (byte >= '$' && byte <= '&') || byte == '+' || byte == ',' ||
             in_set_slow(byte, EncodeSet::kUserinfo);
  }
  return true;
}

// Relies on kComponent being the last enumerator; a set added after it would fall outside the
// tables.
constexpr int kSetCount = static_cast<int>(EncodeSet::kComponent) + 1;

// One 256-entry table per set, built at compile time: the parser asks once per input byte.
constexpr std::array<std::array<bool, 256>, kSetCount> kSetTables = [] {
  std::array<std::array<bool, 256>, kSetCount> tables{};
  for (int set = 0; set < kSetCount; ++set) {
    for (int byte = 0; byte < 256; ++byte) {
      tables[set][byte] =
          in_set_slow(static_cast<unsigned char>(byte), static_cast<EncodeSet>(set));
    }
  }
  return tables;
}();

}  // namespace

bool in_encode_set(unsigned char byte, EncodeSet set) {
  return kSetTables[static_cast<int>(set)][byte];
}

void append_encoded(std::string& out, unsigned char byte, EncodeSet set) {
  if (in_encode_set(byte, set)) {
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  } else {
    out += static_cast<char>(byte);
  }
}

void append_encoded(std::string& out, std::string_view text, EncodeSet set) {
  for (char c : text) append_encoded(out, static_cast<unsigned char>(c), set);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    int high, low;
    // Two characters must follow the "%", so a cut-off "%4" is copied literally, as is "%zz".
    // Output is not scanned again: "%2541" becomes "%41", not "A".
    if (text[i] == '%' && i + 2 < text.size() && (high = hex_value(text[i + 1])) >= 0 &&
        (low = hex_value(text[i + 2])) >= 0) {
      out += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string to_well_formed_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  walk_utf8(
      text, [&](std::size_t start, std::size_t length) { out.append(text, start, length); },
      [&] {
        out += kReplacement;
        return true;
      });
  return out;
}

bool is_well_formed_utf8(std::string_view text) {
  return walk_utf8(
      text, [](std::size_t, std::size_t) {}, [] { return false; });
}

}  // namespace orvel::url::internal
