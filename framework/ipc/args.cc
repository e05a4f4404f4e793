/*
 * Reads typed arguments out of one call's JSON payload and words the failures. Each reader first
 * calls lookup, which tells a bytes payload (an error) from an absent key (a null pointer), then
 * checks the JSON type, and only then converts. Failures pass through fail, which puts the key and
 * the command in front of the reason.
 */
#include "framework/ipc/args.h"

#include <cmath>
#include <limits>
#include <sstream>

namespace orvel::ipc {
namespace {

constexpr std::string_view kText = "a string";

std::string format_float(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  // Seventeen digits tell any two doubles apart, so this text is usable even if no shorter trial
  // matches. 0.1 starts as 0.10000000000000001 and ends as "0.1", found at precision 1.
  std::ostringstream out;
  out.precision(17);
  out << value;
  std::string text = out.str();
  // Shortest form that reads back to the same double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::ostringstream trial;
    trial.precision(precision);
    trial << value;
    if (std::stod(trial.str()) == value) {
      text = trial.str();
      break;
    }
  }
  // A whole number would read like an integer, so 2 becomes "2.0"; a text with an exponent, such
  // as "1e+20", stays as it is.
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

std::string describe_json_value(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null:
      return "null";
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? "boolean `true`" : "boolean `false`";
    case nlohmann::json::value_t::number_integer:
      return "integer `" + std::to_string(value.get<std::int64_t>()) + "`";
    case nlohmann::json::value_t::number_unsigned:
      return "integer `" + std::to_string(value.get<std::uint64_t>()) + "`";
    case nlohmann::json::value_t::number_float:
      return "floating point `" + format_float(value.get<double>()) + "`";
    case nlohmann::json::value_t::string:
      // Dumping as JSON adds the quotes and escapes. The replace handler substitutes invalid
      // UTF-8, where the default handler would throw.
      return "string " + nlohmann::json(value.get_ref<const std::string&>())
                             .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case nlohmann::json::value_t::array:
      return "sequence";
    case nlohmann::json::value_t::object:
      return "map";
    case nlohmann::json::value_t::binary:
      return "byte array";
    case nlohmann::json::value_t::discarded:
      break;
  }
  return "unknown value";
}

std::string invalid_type(const nlohmann::json& found, std::string_view expected) {
  return "invalid type: " + describe_json_value(found) + ", expected " + std::string(expected);
}

Error ArgReader::fail(std::string_view key, const std::string& reason) const {
  return Error{"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
               "`: " + reason};
}

Result<const nlohmann::json*> ArgReader::lookup(std::string_view key) const {
  if (json_ == nullptr) {
    return fail(key, "command " + std::string(command_) + " expected a value for key " +
                         std::string(key) + " but the IPC call used a bytes payload");
  }
  // An array or a plain value has no keys, so text() reports the key as missing and the optional
  // readers return none.
  if (!json_->is_object()) return static_cast<const nlohmann::json*>(nullptr);
  auto it = json_->find(key);
  if (it == json_->end()) return static_cast<const nlohmann::json*>(nullptr);
  // Points into the caller's JSON, so it is good only while that payload lives unchanged.
  return &*it;
}

Result<std::string> ArgReader::text(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return Error{found.error()};
  const nlohmann::json* value = *found;
  if (value == nullptr) {
    return fail(key,
                "command " + std::string(command_) + " missing required key " + std::string(key));
  }
  // A JSON null counts as present here: it fails as "invalid type: null, expected a string", not
  // as a missing key.
  if (!value->is_string()) return fail(key, invalid_type(*value, kText));
  return value->get<std::string>();
}

Result<std::optional<std::string>> ArgReader::optional_text(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return Error{found.error()};
  const nlohmann::json* value = *found;
  if (value == nullptr || value->is_null()) return std::optional<std::string>();
  if (!value->is_string()) return fail(key, invalid_type(*value, kText));
  return std::optional<std::string>(value->get<std::string>());
}

Result<std::optional<double>> ArgReader::optional_f64(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return Error{found.error()};
  const nlohmann::json* value = *found;
  if (value == nullptr || value->is_null()) return std::optional<double>();
  // Integers pass too, so 3 is read as 3.0; those beyond 2^53 may be rounded.
  if (!value->is_number()) return fail(key, invalid_type(*value, "f64"));
  return std::optional<double>(value->get<double>());
}

Result<std::optional<float>> ArgReader::optional_f32(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return Error{found.error()};
  const nlohmann::json* value = *found;
  if (value == nullptr || value->is_null()) return std::optional<float>();
  if (!value->is_number()) return fail(key, invalid_type(*value, "f32"));
  return std::optional<float>(static_cast<float>(value->get<double>()));
}

Result<std::optional<std::uint64_t>> ArgReader::optional_u64(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return Error{found.error()};
  const nlohmann::json* value = *found;
  if (value == nullptr || value->is_null()) return std::optional<std::uint64_t>();
  // is_number_integer is also true for unsigned values, so this test must come first, or valid
  // numbers would be refused as negative. -1 falls to the next branch and 1.5 to the type error at
  // the end.
  if (value->is_number_unsigned()) return std::optional<std::uint64_t>(value->get<std::uint64_t>());
  if (value->is_number_integer()) {
    // nlohmann keeps non-negative integers as unsigned, so this one is negative.
    return fail(key, "invalid value: " + describe_json_value(*value) + ", expected u64");
  }
  return fail(key, invalid_type(*value, "u64"));
}

}  // namespace orvel::ipc
