// The wire format between the page API, its bridge and the carrier, and the small rules around it
// (the invoke key, event names, size and nesting limits). Pure logic; any thread.
//
// A message travels as one text that the bridge composes from what only it can know and what the
// page sent:
//   ORIGIN "\n" TOP "\n" MODE "\n" BODY
// ORIGIN is the serialized origin of the calling document ("null" when opaque), TOP is "1" for a
// top-level document and "0" for a frame. MODE "c" carries calls: BODY is one or more of them,
// separated by U+0001, each as the page API sent it:
//   ID "\n" KEY "\n" COMMAND "\n" KIND PAYLOAD
// ID is the page API's number for the call, handed back with its answer; KIND "j" comes with the
// arguments' JSON text, KIND "b" with the bytes of a binary buffer in base64. MODE "w" asks for
// more answers of an earlier message: BODY is the batch number its reply gave. The envelope is
// lines rather than JSON so that the key can be checked and the command read without parsing
// the arguments.
// The reply to either is
//   MORE "\n" ANSWERS
// ANSWERS are the answers ready, separated by U+0001, each ID "\n" then "1" and the result's JSON
// text or "0" and the error text as a JSON string; MORE is empty when no answer of the batch is
// left to come, else the batch number to ask with. No answer ever holds a raw control character,
// so the bridge and the page API may join several with U+0001.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/ipc/page_command.h"

namespace orvel::framework::ipc {

// Largest call the carrier reads. The update command streams base64 chunks of a few hundred KiB;
// this leaves ample room and still keeps one page from making the shell parse gigabytes.
inline constexpr std::size_t kMaxMessageBytes = 8 * 1024 * 1024;
// Deepest nesting of arrays and objects accepted in a call's JSON. Deeper documents are refused
// before they are parsed, so no recursive copy, dump or destruction can exhaust the stack.
inline constexpr int kMaxJsonDepth = 128;

// The random invoke key: 32 bytes from the kernel's CSPRNG (getrandom), as 64 lower-case hex
// digits. Aborts the process when no randomness can be had, since a guessable key is worse than
// none.
std::string make_invoke_key();

// Compares two keys in time that depends only on their lengths.
bool keys_equal(std::string_view a, std::string_view b);

// A received key made safe for one log line: at most 80 characters, anything but printable ASCII
// written as \xNN.
std::string loggable_key(std::string_view key);

// Who sent a message and what it asks, as the bridge wrote it. Views into the message.
struct Envelope {
  enum class Mode { kCalls, kMoreAnswers };
  std::string_view origin;
  bool top_frame = false;
  Mode mode = Mode::kCalls;
  std::string_view body;
};

// Reads the envelope; nothing when the message is not one the bridge writes.
std::optional<Envelope> read_envelope(std::string_view message);

// One part of a kCalls body: the page's number for the call and the call's text.
struct CallPart {
  std::string_view id;
  std::string_view text;  // KEY "\n" COMMAND "\n" KIND PAYLOAD
};

// Splits a kCalls body into its calls, in order. A part without an id of 1 to 20 characters
// cannot be answered and is left out.
std::vector<CallPart> split_calls(std::string_view body);

// One call as the carrier received it.
struct InboundCall {
  std::string command;
  std::string key;
  Payload payload;
};

// Why a call could not be read. `key` holds the invoke key when it could be read before the
// failure, so that the carrier drops a malformed call with a wrong key unanswered like any other.
struct InboundError {
  std::string text;                // the rejection text for the page
  std::optional<std::string> key;  // the key, when it could be read
};

// Parses the text of one call (KEY "\n" COMMAND "\n" KIND PAYLOAD). Never throws.
std::variant<InboundCall, InboundError> parse_inbound(std::string_view call);

// The reply texts.
std::string encode_resolve(const nlohmann::json& value);
std::string encode_reject(std::string_view error_text);
// The text handed to the bridge for one event.
std::string encode_event(std::string_view event, const nlohmann::json& payload);
// The same with a payload that is already JSON text, put in as it is (its members keep their
// order); the caller vouches that `payload_json` is one valid JSON value.
std::string encode_event_text(std::string_view event, std::string_view payload_json);

// JSON text that never throws: invalid UTF-8 in strings is replaced by U+FFFD.
std::string dump_json(const nlohmann::json& value);

// True when the arrays and objects of `json_text` nest deeper than `limit`. Counts brackets
// outside strings only; does not validate the text.
bool nests_deeper_than(std::string_view json_text, int limit);

// Decodes standard base64 (padding optional, no whitespace). Nothing on a malformed text.
std::optional<Bytes> decode_base64(std::string_view text);

// The framework's rule for event names: non-empty, and only ASCII letters and digits, "-", "/",
// ":" and "_".
bool is_valid_event_name(std::string_view name);
// The error text for a name that breaks the rule.
inline constexpr const char* kInvalidEventNameText =
    "Event name must include only alphanumeric characters, `-`, `/`, `:` and `_`.";

// Fills the first "{}" of `pattern` with `value`.
std::string fill(std::string_view pattern, std::string_view value);

}  // namespace orvel::framework::ipc
