// The host parser and serializer of the URL parser. Internal to framework/url.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvel::url::internal {

// Parses `input` (UTF-8 bytes, not yet percent-decoded) as a host and gives its serialization:
// a lower-case ASCII domain, a dotted IPv4 address, a bracketed compressed IPv6 address, or, when
// `is_opaque` (non-special schemes), a percent-encoded opaque host. Nothing on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

}  // namespace orvel::url::internal
