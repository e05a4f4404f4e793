#include "shared-signin/src/url/url_helpers.h"

#include <orvel/settings.h>

#include <optional>

namespace orvel::signin {
namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

// The code points with the Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the UTF-8 sequence that starts at `text[at]` and ends before `end`, returning its code
// point and length; nullopt for a malformed sequence, which is then never white space.
struct Decoded {
  char32_t code_point;
  std::size_t length;
};
std::optional<Decoded> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = 0;
  char32_t value = 0;
  if (lead < 0x80) return Decoded{lead, 1};
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    value = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    value = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    value = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + length > text.size()) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[at + i]);
    if ((byte & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (byte & 0x3F);
  }
  return Decoded{value, length};
}

std::string_view trim_unicode_space(std::string_view text) {
  while (!text.empty()) {
    const auto first = decode_at(text, 0);
    if (!first || !is_unicode_space(first->code_point)) break;
    text.remove_prefix(first->length);
  }
  while (!text.empty()) {
    // Step back over continuation bytes to the start of the last sequence.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const auto last = decode_at(text, start);
    if (!last || start + last->length != text.size() || !is_unicode_space(last->code_point)) {
      break;
    }
    text.remove_suffix(last->length);
  }
  return text;
}

}  // namespace

std::string pct_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (is_unreserved(byte)) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

std::string next_path(std::string_view address) {
  std::string_view text = trim_unicode_space(address);
  if (const auto scheme_end = text.find("://"); scheme_end != std::string_view::npos) {
    text.remove_prefix(scheme_end + 3);
  }
  const auto start = text.find_first_of("/?#");
  if (start == std::string_view::npos) return "/";
  text.remove_prefix(start);
  std::string path;
  if (text.front() != '/') path.push_back('/');
  path.append(text);
  const auto slashes = path.find_first_not_of('/');
  // Keep exactly one of the leading slashes.
  const std::size_t leading = slashes == std::string::npos ? path.size() : slashes;
  if (leading > 1) path.erase(0, leading - 1);
  return path;
}

std::string session_url(std::string_view ticket, std::string_view path) {
  std::string url = settings::kPlatformOrigin;
  url.append("/api/sso/session?ticket=");
  url.append(pct_encode(ticket));
  url.append("&next=");
  url.append(pct_encode(path));
  return url;
}

}  // namespace orvel::signin
