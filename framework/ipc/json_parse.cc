#include "framework/ipc/json_parse.h"

#include <simdjson.h>

#include <cstdint>
#include <string>

namespace orvel::framework::ipc {
namespace {

// Below this size nlohmann reads a text about as fast as simdjson and its conversion together.
constexpr std::size_t kFastPathMinimum = 4096;

// Builds the nlohmann value of a simdjson element; false when the element holds a value whose
// type nlohmann might choose differently, so that the caller reads the text the slow way.
bool convert(simdjson::dom::element element, nlohmann::json& out) {
  using Type = simdjson::dom::element_type;
  switch (element.type()) {
    case Type::ARRAY: {
      out = nlohmann::json::array();
      simdjson::dom::array items = element.get_array().value_unsafe();
      for (simdjson::dom::element item : items) {
        out.push_back(nullptr);
        if (!convert(item, out.back())) return false;
      }
      return true;
    }
    case Type::OBJECT: {
      out = nlohmann::json::object();
      simdjson::dom::object fields = element.get_object().value_unsafe();
      for (simdjson::dom::key_value_pair field : fields) {
        // A repeated key keeps its last value, as nlohmann does.
        if (!convert(field.value, out[std::string(field.key)])) return false;
      }
      return true;
    }
    case Type::STRING:
      out = std::string(element.get_string().value_unsafe());
      return true;
    case Type::INT64: {
      std::int64_t value = element.get_int64().value_unsafe();
      // nlohmann keeps an integer written without a minus as unsigned and "-0" as signed; the
      // parsed value of zero does not tell which it was.
      if (value == 0) return false;
      if (value > 0) {
        out = static_cast<std::uint64_t>(value);
      } else {
        out = value;
      }
      return true;
    }
    case Type::UINT64:
      out = element.get_uint64().value_unsafe();
      return true;
    case Type::DOUBLE:
      return false;
    case Type::BOOL:
      out = element.get_bool().value_unsafe();
      return true;
    case Type::NULL_VALUE:
      out = nullptr;
      return true;
  }
  return false;
}

std::optional<nlohmann::json> parse_with_nlohmann(std::string_view text) {
  nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<nlohmann::json> parse_json(std::string_view text) {
  if (text.size() < kFastPathMinimum) return parse_with_nlohmann(text);
  // One parser per thread keeps its buffers between calls.
  thread_local simdjson::dom::parser parser;
  simdjson::padded_string padded(text);
  simdjson::dom::element root;
  if (parser.parse(padded).get(root) == simdjson::SUCCESS) {
    nlohmann::json value;
    if (convert(root, value)) return value;
  }
  // A refusal is left to nlohmann too, so that both paths refuse exactly the same texts.
  return parse_with_nlohmann(text);
}

}  // namespace orvel::framework::ipc
