// The public half of the platform's update key, against which installers are verified before
// they are started: the 32 raw bytes of an Ed25519 public key in standard base64, or an empty
// text in a build that has none (every installer is then refused). Defined once per program:
// the shell takes the build setting ORVEL_UPDATE_PUBLIC_KEY (update_key.cc).
#pragma once

#include <string_view>

namespace orvel::shell {

std::string_view update_public_key();

}  // namespace orvel::shell
