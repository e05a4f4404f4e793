/*
 * Splits page messages into calls, reads each call's key, command and payload, and writes answers
 * and events back as text. An incoming message passes through read_envelope, then split_calls for
 * a body of calls, then parse_inbound for each part. The first two return views into the message,
 * so its text must outlive them, while parse_inbound copies what it keeps. Malformed input comes
 * back as an empty optional or an InboundError rather than an exception. The functions share no
 * mutable state.
 */
#include "framework/ipc/message.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "framework/ipc/json_parse.h"

namespace orvel::framework::ipc {

namespace {

// getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks for
// the remainder until the buffer is full. Other errors fall through to the device.
bool fill_random(unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = getrandom(out + done, size - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (done == size) return true;
  // Kernels without getrandom still have the device.
  std::ifstream device("/dev/urandom", std::ios::binary);
  // Starts again at the front of the buffer, overwriting any bytes already gathered. A short read
  // sets the stream's fail state, so a partly filled buffer is never reported as success.
  return device.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size)).good();
}

int base64_value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string make_invoke_key() {
  std::array<unsigned char, 32> bytes{};
  if (!fill_random(bytes.data(), bytes.size())) {
    std::fprintf(stderr, "no randomness for the invoke key; stopping\n");
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    // High half first, so the byte 0x3f becomes "3f".
    key.push_back(kHex[b >> 4]);
    key.push_back(kHex[b & 15]);
  }
  return key;
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered over the full length instead of returning at the first mismatch,
  // which would reveal through timing how much of the key matched.
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  }
  return diff == 0;
}

// The limit counts bytes of the key, not of the result: 80 escaped bytes give 320 characters, plus
// the "..." that marks a cut.
std::string loggable_key(std::string_view key) {
  static constexpr std::size_t kMaxShown = 80;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < key.size() && i < kMaxShown; ++i) {
    auto c = static_cast<unsigned char>(key[i]);
    // The backslash is escaped too, so a key holding the four characters \x0a cannot be mistaken
    // for one holding a newline.
    if (c >= 0x20 && c < 0x7f && c != '\\') {
      out.push_back(static_cast<char>(c));
    } else {
      out.append("\\x").push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  if (key.size() > kMaxShown) out.append("...");
  return out;
}

namespace {

// Takes the line that starts at `at` off `text` and moves `at` past it; nothing when no "\n" is
// left.
std::optional<std::string_view> take_line(std::string_view text, std::size_t& at) {
  auto end = text.find('\n', at);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view out = text.substr(at, end - at);
  at = end + 1;
  return out;
}

}  // namespace

std::optional<Envelope> read_envelope(std::string_view message) {
  std::size_t at = 0;
  auto origin = take_line(message, at);
  // Each line is taken only if the one before it was found, so testing `mode` alone covers all
  // three.
  auto top = origin ? take_line(message, at) : std::nullopt;
  auto mode = top ? take_line(message, at) : std::nullopt;
  if (!mode) return std::nullopt;
  Envelope envelope{*origin, *top == "1", Envelope::Mode::kCalls, message.substr(at)};
  if (*mode == "c") return envelope;
  if (*mode != "w") return std::nullopt;
  envelope.mode = Envelope::Mode::kMoreAnswers;
  return envelope;
}

std::vector<CallPart> split_calls(std::string_view body) {
  static constexpr std::size_t kMaxIdLength = 20;
  std::vector<CallPart> parts;
  std::size_t at = 0;
  // `<=` lets the loop end by itself: the last part sets `end` to the size and `at` one past it.
  // An empty body yields one empty part, which has no newline and is dropped.
  while (at <= body.size()) {
    std::size_t end = body.find('\x01', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view part = body.substr(at, end - at);
    std::size_t nl = part.find('\n');
    if (nl != std::string_view::npos && nl > 0 && nl <= kMaxIdLength) {
      parts.push_back(CallPart{part.substr(0, nl), part.substr(nl + 1)});
    }
    at = end + 1;
  }
  return parts;
}

std::variant<InboundCall, InboundError> parse_inbound(std::string_view message) {
  if (message.size() > kMaxMessageBytes) return InboundError{"IPC message too large", std::nullopt};
  std::size_t at = 0;
  auto key = take_line(message, at);
  if (!key) return InboundError{"invalid IPC message", std::nullopt};

  InboundCall call;
  // Stored before anything else is checked, so that every later error can carry the key.
  call.key = std::string(*key);
  auto command = take_line(message, at);
  if (!command || command->empty()) {
    return InboundError{"invalid IPC message: no command name", call.key};
  }
  call.command = std::string(*command);
  std::string_view rest = message.substr(at);
  // A missing kind becomes '\0' and is refused below. An empty payload is valid for "b", giving
  // zero bytes, but not for "j", as empty text is no JSON value.
  char kind = rest.empty() ? '\0' : rest.front();
  std::string_view payload = rest.empty() ? rest : rest.substr(1);

  if (kind == 'b') {
    auto decoded = decode_base64(payload);
    if (!decoded) return InboundError{"invalid IPC message: malformed bytes payload", call.key};
    call.payload = std::move(*decoded);
    return call;
  }
  if (kind != 'j') return InboundError{"invalid IPC message", call.key};
  if (nests_deeper_than(payload, kMaxJsonDepth)) {
    return InboundError{"IPC message nests too deeply", call.key};
  }
  std::optional<nlohmann::json> json = parse_json(payload);
  if (!json) return InboundError{"invalid IPC message", call.key};
  call.payload = std::move(*json);
  return call;
}

std::string dump_json(const nlohmann::json& value) {
  // Compact output, with non-ASCII text left as UTF-8. Control characters in strings are still
  // escaped, which keeps the newline and U+0001 separators unambiguous. The default error handler
  // would throw on invalid UTF-8.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string encode_resolve(const nlohmann::json& value) { return "1" + dump_json(value); }

std::string encode_reject(std::string_view error_text) {
  return "0" + dump_json(nlohmann::json(std::string(error_text)));
}

std::string encode_event(std::string_view event, const nlohmann::json& payload) {
  return encode_event_text(event, dump_json(payload));
}

std::string encode_event_text(std::string_view event, std::string_view payload_json) {
  std::string message = "{\"event\":" + dump_json(nlohmann::json(std::string(event)));
  message += ",\"payload\":";
  message += payload_json;
  message += '}';
  return message;
}

bool nests_deeper_than(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (in_string) {
      if (c == '\\') {
        // Skips the escaped character, so that \" does not end the string and brackets after it
        // are not miscounted.
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"':
        in_string = true;
        break;
      case '[':
      case '{':
        // With a limit of 1, "[[1]]" is refused at its second bracket. Kinds of bracket are not
        // matched; the parser refuses a text such as "[}".
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        --depth;
        break;
      default:
        break;
    }
  }
  return false;
}

std::optional<Bytes> decode_base64(std::string_view text) {
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  // One character left over after groups of four carries only 6 bits, too few for a byte.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  out.reserve(text.size() * 3 / 4);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int v = base64_value(static_cast<unsigned char>(c));
    if (v < 0) return std::nullopt;
    // Old bits shift out at the top, which is well defined for an unsigned type; fewer than 8 are
    // still pending here. "TWE" gives 77 after two characters and 97 after the third, and its 2
    // spare bits are dropped.
    buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              c == '-' || c == '/' || c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string fill(std::string_view pattern, std::string_view value) {
  // Only the pattern is searched, so a "{}" inside `value` stays as it is. A pattern without "{}"
  // is returned unchanged and `value` is not used.
  auto at = pattern.find("{}");
  if (at == std::string_view::npos) return std::string(pattern);
  std::string out;
  out.reserve(pattern.size() + value.size());
  out.append(pattern.substr(0, at)).append(value).append(pattern.substr(at + 2));
  return out;
}

}  // namespace orvel::framework::ipc
