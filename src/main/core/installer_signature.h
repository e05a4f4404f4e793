// The authenticity check of a downloaded installer: an Ed25519 signature, made with the
// platform's update key, over the SHA-256 digest of the whole file. Hashing the file first keeps
// memory flat for any file size (OpenSSL 3.0 signs and verifies pure Ed25519 in one shot only).
// The signer's side is `openssl dgst -sha256 -binary FILE | openssl pkeyutl -sign -rawin -inkey
// KEY`. Pure apart from reading the open file; any thread.
#pragma once

#include <string_view>

#include "base/result.h"

namespace orvel::shell {

inline constexpr char kNoUpdateKeyText[] = "no update key in this build";
inline constexpr char kSignatureMissingText[] = "installer signature missing";
inline constexpr char kSignatureInvalidText[] = "installer signature invalid";

// Checks the file open on `fd` (read from offset 0 to its end, without moving the descriptor's
// own offset) against `signature_base64` (the 64 signature bytes in standard base64) and
// `public_key_base64` (the 32 raw bytes of the public key in standard base64). The errors are the
// texts above; a file that cannot be read is answered with the system's error text.
Result<void> verify_installer_signature(int fd, std::string_view public_key_base64,
                                        std::string_view signature_base64);

}  // namespace orvel::shell
