// The one check that both JSON readers of the library (stored records and platform replies) make
// before handing a text to the JSON library. Pure; any thread.
#pragma once

#include <string_view>

namespace orvel::signin {

// False for texts that the JSON library reads differently from the JSON grammar: it stops at a NUL
// byte as if the text ended there (so `{"a":1}` NUL junk would read as a good value) and skips a
// leading UTF-8 byte-order mark. Neither is JSON white space, so a text holding either is not
// JSON; every other text is left to the library's strict parse.
bool json_library_reads_as_written(std::string_view text);

}  // namespace orvel::signin
