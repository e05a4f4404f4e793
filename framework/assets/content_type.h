// Content types of the shell's own content, chosen by file extension. Pure logic; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvel::assets {

// The Content-Type header value for a path such as "/index.html": text types carry
// "charset=utf-8"; an unknown or missing extension gives "application/octet-stream". The
// extension is matched without regard to ASCII case.
std::string content_type_for_path(std::string_view path);

}  // namespace orvel::assets
