#include "shared-signin/src/shared_record.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "shared-signin/src/json_text.h"
#include "shared-signin/src/wall_clock.h"

namespace orvel::signin {
namespace {

bool user_id_ok(std::string_view id) {
  if (id.empty() || id.size() > kMaxUserIdLength) return false;
  for (char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool refresh_token_ok(std::string_view token) {
  return token.size() >= kMinRefreshTokenLength && token.size() <= kMaxRefreshTokenLength &&
         token_chars_ok(token);
}

// The record's fields as the reader collects them, before the rules are checked.
struct RawRecord {
  std::optional<std::uint8_t> v;
  std::optional<std::string> user_id;
  std::optional<std::string> refresh_token;
  std::optional<std::int64_t> updated_at;
};

// Other: the value of a key that is skipped. Excess: a fifth array element.
enum class Field { V, UserId, RefreshToken, UpdatedAt, Other, Excess };

// A SAX reader, so that duplicate keys can be seen (a DOM would keep only one of them) and a
// wrong type ends the reading at once. Only the top-level container is interpreted; everything
// nested inside a skipped key is passed over.
class RecordReader final : public nlohmann::json_sax<nlohmann::json> {
 public:
  RawRecord& record() { return record_; }
  bool complete() const { return finished_; }

  bool null() override { return scalar_of_wrong_type(); }
  bool boolean(bool) override { return scalar_of_wrong_type(); }
  bool number_integer(number_integer_t value) override {
    return integer(value < 0, static_cast<std::uint64_t>(value), value);
  }
  bool number_unsigned(number_unsigned_t value) override { return integer(false, value, 0); }
  bool number_float(number_float_t, const string_t&) override { return scalar_of_wrong_type(); }
  bool binary(binary_t&) override { return scalar_of_wrong_type(); }

  bool string(string_t& value) override {
    if (depth_ != 1) return depth_ > 1;
    switch (next_field()) {
      case Field::UserId:
        record_.user_id = std::move(value);
        return true;
      case Field::RefreshToken:
        record_.refresh_token = std::move(value);
        return true;
      case Field::Other:
        return true;
      default:
        return false;
    }
  }

  bool start_object(std::size_t) override { return start_container(Mode::Object); }
  bool start_array(std::size_t) override { return start_container(Mode::Array); }
  bool end_object() override { return end_container(); }
  bool end_array() override {
    if (depth_ == 1 && (elements_ < 3 || elements_ > 4)) return false;
    return end_container();
  }

  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    Field field = Field::Other;
    if (name == "v") field = Field::V;
    if (name == "user_id") field = Field::UserId;
    if (name == "refresh_token") field = Field::RefreshToken;
    if (name == "updated_at") field = Field::UpdatedAt;
    if (field != Field::Other) {
      const unsigned bit = 1u << static_cast<unsigned>(field);
      if (seen_keys_ & bit) return false;
      seen_keys_ |= bit;
    }
    pending_key_ = field;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Mode { None, Object, Array };

  // The field that a value at depth 1 fills: by its key in an object, by its position in an
  // array.
  Field next_field() {
    if (mode_ == Mode::Object) return pending_key_;
    const std::size_t index = elements_++;
    switch (index) {
      case 0:
        return Field::V;
      case 1:
        return Field::UserId;
      case 2:
        return Field::RefreshToken;
      case 3:
        return Field::UpdatedAt;
      default:
        return Field::Excess;
    }
  }

  bool scalar_of_wrong_type() {
    if (depth_ == 0) return false;  // a bare scalar is no record
    if (depth_ > 1) return true;
    return next_field() == Field::Other;
  }

  bool integer(bool negative, std::uint64_t magnitude, std::int64_t signed_value) {
    if (depth_ == 0) return false;
    if (depth_ > 1) return true;
    switch (next_field()) {
      case Field::V:
        if (negative ? signed_value != 0 : magnitude > 255) return false;
        record_.v = static_cast<std::uint8_t>(negative ? 0 : magnitude);
        return true;
      case Field::UpdatedAt:
        if (negative) {
          record_.updated_at = signed_value;
        } else if (magnitude <=
                   static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
          record_.updated_at = static_cast<std::int64_t>(magnitude);
        } else {
          return false;
        }
        return true;
      case Field::Other:
        return true;
      default:
        return false;
    }
  }

  bool start_container(Mode mode) {
    if (depth_ == 0) {
      mode_ = mode;
    } else if (depth_ == 1) {
      // A nested value is allowed only as the value of a skipped key.
      if (next_field() != Field::Other) return false;
    }
    ++depth_;
    return true;
  }

  bool end_container() {
    --depth_;
    if (depth_ == 0) finished_ = true;
    return true;
  }

  RawRecord record_;
  Mode mode_ = Mode::None;
  std::size_t depth_ = 0;
  std::size_t elements_ = 0;
  unsigned seen_keys_ = 0;
  Field pending_key_ = Field::Other;
  bool finished_ = false;
};

}  // namespace

bool token_chars_ok(std::string_view text) {
  for (char c : text) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '+' || c == '-' || c == '.' || c == '/' || c == '=' || c == '_' ||
                    c == '~';
    if (!ok) return false;
  }
  return true;
}

std::optional<SharedRecord> SharedRecord::validated(std::uint8_t v, std::string user_id,
                                                    std::string refresh_token,
                                                    std::int64_t updated_at) {
  if (v != kRecordVersion || !user_id_ok(user_id) || !refresh_token_ok(refresh_token)) {
    return std::nullopt;
  }
  return SharedRecord(std::move(user_id), std::move(refresh_token), updated_at);
}

std::optional<SharedRecord> SharedRecord::create(std::string_view user_id,
                                                 std::string_view refresh_token) {
  return validated(kRecordVersion, std::string(user_id), std::string(refresh_token), now_ms());
}

std::optional<SharedRecord> SharedRecord::from_stored_text(std::string_view text) {
  if (!json_library_reads_as_written(text)) return std::nullopt;
  RecordReader reader;
  bool parsed = false;
  try {
    parsed = nlohmann::json::sax_parse(text.begin(), text.end(), &reader,
                                       nlohmann::json::input_format_t::json, /*strict=*/true);
  } catch (const nlohmann::json::exception&) {
    parsed = false;
  }
  if (!parsed || !reader.complete()) return std::nullopt;
  RawRecord& raw = reader.record();
  if (!raw.v || !raw.user_id || !raw.refresh_token) return std::nullopt;
  return validated(*raw.v, std::move(*raw.user_id), std::move(*raw.refresh_token),
                   raw.updated_at.value_or(0));
}

std::string SharedRecord::to_json() const {
  std::string out;
  out.reserve(64 + user_id_.size() + refresh_token_.size());
  out += "{\"v\":";
  out += std::to_string(v_);
  out += ",\"user_id\":\"";
  out += user_id_;
  out += "\",\"refresh_token\":\"";
  out += refresh_token_;
  out += "\",\"updated_at\":";
  out += std::to_string(updated_at_);
  out += '}';
  return out;
}

}  // namespace orvel::signin
