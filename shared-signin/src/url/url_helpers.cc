/*
 * Builds the address that carries a ticket and a follow-up path to the platform's session
 * endpoint. next_path cuts an address down to its path, query and fragment; session_url puts a
 * path and the ticket into the query, both percent-encoded.
 */
#include "shared-signin/src/url/url_helpers.h"

#include <orvel/settings.h>

#include "base/utf8.h"

namespace orvel::signin {
namespace {

bool is_unreserved(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
         (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
}

}  // namespace

std::string pct_encode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Without the unsigned copy, a byte above 0x7F could be negative as a char and index before
    // the start of kHex.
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
  std::string_view text = utf8::trim_white_space(address);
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
  // For "//x/y" leading is 2, so one character goes and "/x/y" stays. A browser would take a
  // leading "//" as the start of a host name.
  if (leading > 1) path.erase(0, leading - 1);
  return path;
}

std::string session_url(std::string_view ticket, std::string_view path) {
  std::string url = settings::kPlatformOrigin;
  url.append("/api/sso/session?ticket=");
  url.append(pct_encode(ticket));
  url.append("&next=");
  // Encoding keeps a "&" or "#" inside the path from ending the next parameter early.
  url.append(pct_encode(path));
  return url;
}

}  // namespace orvel::signin
