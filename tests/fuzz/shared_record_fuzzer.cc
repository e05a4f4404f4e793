// Reads arbitrary stored texts as shared records. Besides crashes and sanitizer findings, it
// checks that every record the reader accepts satisfies the record rules and survives a write
// and a second read unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shared-signin/src/shared_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using orvel::signin::SharedRecord;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto record = SharedRecord::from_stored_text(text);
  if (!record) return 0;
  if (record->v() != 1 || record->user_id().empty() || record->user_id().size() > 64 ||
      record->refresh_token().size() < 16 || record->refresh_token().size() > 4096 ||
      !orvel::signin::token_chars_ok(record->refresh_token())) {
    std::abort();
  }
  const auto again = SharedRecord::from_stored_text(record->to_json());
  if (!again || again->user_id() != record->user_id() ||
      again->refresh_token() != record->refresh_token() ||
      again->updated_at() != record->updated_at() || again->to_json() != record->to_json()) {
    std::abort();
  }
  return 0;
}
