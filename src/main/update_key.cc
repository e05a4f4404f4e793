/*
 * Supplies the installer check with the key text from the build's settings.
 */
#include "src/main/update_key.h"

#include "orvel/settings.h"

namespace orvel::shell {

std::string_view update_public_key() { return settings::kUpdatePublicKey; }

}  // namespace orvel::shell
