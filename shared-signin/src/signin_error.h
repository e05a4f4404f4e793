// The failure kinds of shared sign-in operations, and a result that carries a value or one.
#pragma once

#include <string_view>
#include <utility>
#include <variant>

#include "base/expected.h"

namespace orvel::signin {

enum class SigninError {
  // The device lock was not obtained in time, or its directory or file failed.
  Busy,
  // A credential-store read, write or delete failed, or a record failed validation.
  NoVault,
};

// The outcome word of the error: "busy", "no-vault".
std::string_view signin_error_word(SigninError error);

template <class T>
using SigninResult = Expected<T, SigninError>;

}  // namespace orvel::signin
