// Byte-level text helpers of the URL parser: the percent-encode sets, percent-encoding and
// -decoding, and the repair of ill-formed UTF-8. Internal to framework/url.
#pragma once

#include <string>
#include <string_view>

namespace orvel::url::internal {

// The percent-encode sets, each one a superset of the one before it (except `kSpecialQuery`,
// which is `kQuery` plus the apostrophe). Every set holds the C0 controls and every byte above
// 0x7E, so the bytes of a non-ASCII code point are always encoded, which is exactly UTF-8
// percent-encoding of that code point.
enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo, kComponent };

// True when `byte` belongs to `set`.
bool in_encode_set(unsigned char byte, EncodeSet set);

// Appends `byte` to `out`, as "%XX" (upper-case hex) when it belongs to `set`.
void append_encoded(std::string& out, unsigned char byte, EncodeSet set);

// Appends every byte of `text` to `out` through `append_encoded`.
void append_encoded(std::string& out, std::string_view text, EncodeSet set);

// The Standard's percent-decode: "%" followed by two hex digits becomes that byte, everything
// else is kept as it is.
std::string percent_decode(std::string_view text);

// `text` with every ill-formed UTF-8 sequence replaced by U+FFFD, one replacement per maximal
// subpart, as the Encoding Standard's UTF-8 decoder does. Well-formed input comes back unchanged.
std::string to_well_formed_utf8(std::string_view text);

// True when `text` is well-formed UTF-8.
bool is_well_formed_utf8(std::string_view text);

}  // namespace orvel::url::internal
