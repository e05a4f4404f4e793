/*
 * Rejects a NUL anywhere, but a byte-order mark only at the start.
 */
#include "shared-signin/src/json_text.h"

namespace orvel::signin {

bool json_library_reads_as_written(std::string_view text) {
  return text.find('\0') == std::string_view::npos && !text.starts_with("\xEF\xBB\xBF");
}

}  // namespace orvel::signin
