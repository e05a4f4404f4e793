// Parsing the JSON text of a page call. Pure logic; any thread.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvel::framework::ipc {

// The value of `text` exactly as nlohmann::json::parse gives it (the same types, the same numbers,
// the same refusals), or nothing for a text that is not one JSON value. Large texts, such as the
// base64 chunks of a download, are read by simdjson, which scans strings about twenty times faster;
// a text holding anything whose reading could differ between the two (a fraction, an exponent, an
// integer zero, which may have been written "-0", or a number out of range) is read by nlohmann
// itself.
std::optional<nlohmann::json> parse_json(std::string_view text);

}  // namespace orvel::framework::ipc
