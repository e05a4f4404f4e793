// The shared sign-in record: the platform user's id and a refresh token, kept in the credential
// store as compact JSON. Its text form and its rules are a contract between independently built
// apps: a record written by one must be read by every other. Pure code, no credential-store
// include.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace orvel::signin {

inline constexpr std::uint8_t kRecordVersion = 1;
inline constexpr std::size_t kMaxUserIdLength = 64;
inline constexpr std::size_t kMinRefreshTokenLength = 16;
inline constexpr std::size_t kMaxRefreshTokenLength = 4096;

// True when every byte is an ASCII letter or digit or one of "+-./=_~"; the empty text passes.
bool token_chars_ok(std::string_view text);

// Every SharedRecord that exists has passed the rules: v is 1, the user id is 1 to 64 bytes of
// ASCII letters, digits, "-" and "_", the refresh token is 16 to 4096 bytes that pass
// token_chars_ok.
class SharedRecord {
 public:
  // A record stamped with now_ms(), or nullopt when the user id or the token breaks its rule.
  static std::optional<SharedRecord> create(std::string_view user_id,
                                            std::string_view refresh_token);

  // Reads a stored text. Accepted: an object with "v" (integer 0 to 255), "user_id" and
  // "refresh_token" (strings) and optionally "updated_at" (signed 64-bit integer, 0 when
  // missing), keys in any order, other keys skipped; or an array of those three or four values
  // in that order. JSON white space may surround the value. A duplicate of one of the four keys,
  // a value of another type, any other top-level value, trailing characters, or a record that
  // breaks the rules give nullopt.
  static std::optional<SharedRecord> from_stored_text(std::string_view text);

  // The compact form with the keys in the order v, user_id, refresh_token, updated_at. The
  // allowed characters need no escaping, so the strings hold the values byte for byte.
  std::string to_json() const;

  std::uint8_t v() const { return v_; }
  const std::string& user_id() const { return user_id_; }
  const std::string& refresh_token() const { return refresh_token_; }
  std::int64_t updated_at() const { return updated_at_; }

 private:
  SharedRecord(std::string user_id, std::string refresh_token, std::int64_t updated_at)
      : user_id_(std::move(user_id)),
        refresh_token_(std::move(refresh_token)),
        updated_at_(updated_at) {}

  static std::optional<SharedRecord> validated(std::uint8_t v, std::string user_id,
                                               std::string refresh_token, std::int64_t updated_at);

  std::uint8_t v_ = kRecordVersion;
  std::string user_id_;
  std::string refresh_token_;
  std::int64_t updated_at_ = 0;
};

}  // namespace orvel::signin
