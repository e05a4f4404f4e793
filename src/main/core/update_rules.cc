/*
 * Holds the calculations behind a self-update, from the file name through the decoded data to the
 * progress event. Names are reduced to a plain file name, and their endings select the installer
 * kind and the way to launch it. Base64 text goes through a fast loop for whole groups and a
 * bytewise loop for the rest, both driven by lookup tables built at compile time. No state is kept
 * between calls.
 */
#include "src/main/core/update_rules.h"

#include <array>
#include <cmath>
#include <cstring>

namespace orvel::shell {
namespace {

bool is_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Only `text` is folded, so the suffix must be passed in lower case.
bool ends_with_ascii_nocase(std::string_view text, std::string_view lower_suffix) {
  if (text.size() < lower_suffix.size()) return false;
  std::string_view tail = text.substr(text.size() - lower_suffix.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    if (ascii_lower(tail[i]) != lower_suffix[i]) return false;
  }
  return true;
}

// Per-byte classes of the chunk decoder: 0 to 63 are alphabet values.
constexpr std::uint8_t kSkip = 64;  // TAB, LF, CR, space
constexpr std::uint8_t kEnd = 65;   // '='
constexpr std::uint8_t kBad = 66;

constexpr std::array<std::uint8_t, 256> make_classes() {
  std::array<std::uint8_t, 256> classes{};
  // Every byte starts as bad and the accepted ones are then overwritten, so '-' and '_' of the
  // URL-safe alphabet stay bad.
  for (auto& c : classes) c = kBad;
  for (int i = 0; i < 26; ++i) {
    classes['A' + i] = static_cast<std::uint8_t>(i);
    classes['a' + i] = static_cast<std::uint8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) classes['0' + i] = static_cast<std::uint8_t>(52 + i);
  classes['+'] = 62;
  classes['/'] = 63;
  for (char c : {'\t', '\n', '\r', ' '}) classes[static_cast<unsigned char>(c)] = kSkip;
  classes['='] = kEnd;
  return classes;
}
constexpr std::array<std::uint8_t, 256> kClasses = make_classes();

// The fast path reads whole groups of four alphabet characters: each table holds a character's
// six bits already shifted to its place in the 24-bit group, and a flag above the 24 bits for
// every byte that is not in the alphabet, so one OR of four loads both decodes the group and
// tells whether the slow path must take over.
constexpr std::uint32_t kNotAlphabet = 1u << 24;
constexpr std::array<std::uint32_t, 256> make_shifted(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    std::uint8_t v = kClasses[static_cast<std::size_t>(b)];
    // White space and '=' are flagged too, not just bad bytes; the bytewise loop then tells them
    // apart.
    table[static_cast<std::size_t>(b)] =
        v < 64 ? static_cast<std::uint32_t>(v) << shift : kNotAlphabet;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kShift18 = make_shifted(18);
constexpr std::array<std::uint32_t, 256> kShift12 = make_shifted(12);
constexpr std::array<std::uint32_t, 256> kShift6 = make_shifted(6);
constexpr std::array<std::uint32_t, 256> kShift0 = make_shifted(0);

}  // namespace

std::optional<std::string> sanitize_installer_name(std::string_view filename) {
  std::size_t cut = filename.find_last_of("/\\");
  std::string_view last = cut == std::string_view::npos ? filename : filename.substr(cut + 1);
  std::string name;
  name.reserve(last.size());
  for (char c : last) {
    if (is_name_byte(c)) name.push_back(c);
  }
  // Dots are trimmed after the other bytes are dropped, because dropping can expose one: " .setup
  // 1.exe." becomes ".setup1.exe.", then "setup1.exe". A name of dots alone gives nothing.
  std::size_t first = name.find_first_not_of('.');
  if (first == std::string::npos) return std::nullopt;
  std::size_t final = name.find_last_not_of('.');
  name = name.substr(first, final - first + 1);
  if (name.size() > INSTALLER_NAME_MAX) return std::nullopt;
  return name;
}

std::optional<InstallerKind> installer_kind_of(std::string_view name) {
  if (ends_with_ascii_nocase(name, ".exe")) return InstallerKind::Exe;
  if (ends_with_ascii_nocase(name, ".msi")) return InstallerKind::Msi;
  if (ends_with_ascii_nocase(name, ".appimage")) return InstallerKind::AppImage;
  if (ends_with_ascii_nocase(name, ".deb")) return InstallerKind::Deb;
  return std::nullopt;
}

// Has an answer for every path: ".deb" and an unknown ending both give XdgOpen, where
// installer_kind_of keeps them apart.
LaunchWay launch_way_of(std::string_view path) {
  std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (ends_with_ascii_nocase(name, ".exe") || ends_with_ascii_nocase(name, ".msi")) {
    return LaunchWay::RunWithUpdateFlags;
  }
  if (ends_with_ascii_nocase(name, ".appimage")) return LaunchWay::MakeExecutableAndRun;
  return LaunchWay::XdgOpen;
}

// No bits carry over to the next call, so a text split over several calls must be cut where the
// characters so far make whole bytes, as after every fourth alphabet character.
bool decode_base64_chunk(std::string_view text, std::vector<std::uint8_t>& out) {
  const std::size_t start = out.size();
  // Room for the largest possible result, since neither loop checks bounds: 7 characters get 6
  // bytes and fill at most 5. `dst` is taken afterwards because growing may move the storage.
  out.resize(start + text.size() / 4 * 3 + 3);
  std::uint8_t* dst = out.data() + start;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const unsigned char* const end = p + text.size();

  std::uint32_t acc = 0;  // the bits not yet written, `bits` of them
  int bits = 0;
  while (p < end) {
    // A group can be read whole only when no bits are pending. After a line break inside a group,
    // the bytewise loop finishes that group and the fast loop resumes.
    if (bits == 0) {
      while (end - p >= 4) {
        // "TWFu" has the values 19, 22, 5 and 46, which combine to 0x4D616E, the bytes of "Man".
        std::uint32_t group = kShift18[p[0]] | kShift12[p[1]] | kShift6[p[2]] | kShift0[p[3]];
        if (group & kNotAlphabet) break;
        dst[0] = static_cast<std::uint8_t>(group >> 16);
        dst[1] = static_cast<std::uint8_t>(group >> 8);
        dst[2] = static_cast<std::uint8_t>(group);
        dst += 3;
        p += 4;
      }
      if (p == end) break;
    }
    std::uint8_t value = kClasses[*p++];
    if (value < 64) {
      acc = (acc << 6) | value;
      bits += 6;
      // For "TWE=", T and W give 12 bits: 'M' is written and 4 bits stay. E makes 10: 'a' is
      // written and the last 2 are dropped at '='.
      if (bits >= 8) {
        bits -= 8;
        *dst++ = static_cast<std::uint8_t>(acc >> bits);
        acc &= (1u << bits) - 1;
      }
    } else if (value == kSkip) {
      continue;
    } else if (value == kEnd) {
      break;
    } else {
      // Also discards the bytes already written from this chunk.
      out.resize(start);
      return false;
    }
  }
  // Cuts off the unused part of the room reserved above.
  out.resize(static_cast<std::size_t>(dst - out.data()));
  return true;
}

std::int32_t progress_percent(std::uint64_t received, std::uint64_t total) {
  if (total == 0) return -1;
  double share = static_cast<double>(received) / static_cast<double>(total) * 100.0;
  double rounded = std::round(share);  // halves away from zero
  // The cap comes before the cast, so a `received` far above `total` cannot overflow the integer.
  // Rounding means 999 of 1000 already gives 100.
  return rounded >= 100.0 ? 100 : static_cast<std::int32_t>(rounded);
}

std::string progress_payload_json(const UpdateProgress& progress) {
  return "{\"received\":" + std::to_string(progress.received) +
         ",\"total\":" + std::to_string(progress.total) +
         ",\"percent\":" + std::to_string(progress.percent) + "}";
}

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU form: gives a pointer to the text, which may or may not be `buffer`.
  const char* description = strerror_r(error_number, buffer, sizeof buffer);
  // The text is copied into the result here, as `description` may point into the local buffer.
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace orvel::shell
