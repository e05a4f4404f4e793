// Reading keyed arguments of a page call. The error texts reach the page, so their wording is part
// of the framework's behaviour:
//   invalid args `KEY` for command `COMMAND`: REASON
// where REASON is one of
//   command COMMAND missing required key KEY
//   command COMMAND expected a value for key KEY but the IPC call used a bytes payload
//   invalid type: FOUND, expected EXPECTED
//   invalid value: FOUND, expected EXPECTED
// FOUND describes the JSON value that was sent (`string "1"`, "integer `-1`", "floating point
// `1.5`", "boolean `true`", "null", "sequence", "map"). Pure logic; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace orvel::ipc {

// A view of one call's payload for reading arguments. `json` is null when the page sent raw bytes.
class ArgReader {
 public:
  ArgReader(std::string_view command, const nlohmann::json* json)
      : command_(command), json_(json) {}

  // A JSON string, required.
  Result<std::string> text(std::string_view key) const;
  // A JSON string; absent or null is none.
  Result<std::optional<std::string>> optional_text(std::string_view key) const;
  // Any JSON number as a 64-bit float; absent or null is none.
  Result<std::optional<double>> optional_f64(std::string_view key) const;
  // Any JSON number as a 32-bit float; absent or null is none.
  Result<std::optional<float>> optional_f32(std::string_view key) const;
  // A JSON integer from 0 to 2^64 - 1; absent or null is none.
  Result<std::optional<std::uint64_t>> optional_u64(std::string_view key) const;

 private:
  // The value under `key`: an error for a bytes payload, nullptr when absent (or the payload is
  // not an object).
  Result<const nlohmann::json*> lookup(std::string_view key) const;
  Error fail(std::string_view key, const std::string& reason) const;

  std::string_view command_;
  const nlohmann::json* json_;
};

// "invalid type: FOUND, expected EXPECTED" for a value of the wrong JSON type.
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
// How a JSON value is named in those reasons.
std::string describe_json_value(const nlohmann::json& value);

}  // namespace orvel::ipc
