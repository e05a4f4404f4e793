/*
 * Turns a failure kind into its outcome word; a value outside the enumerators also reads as
 * "no-vault".
 */
#include "shared-signin/src/signin_error.h"

namespace orvel::signin {

std::string_view signin_error_word(SigninError error) {
  switch (error) {
    case SigninError::Busy:
      return "busy";
    case SigninError::NoVault:
      return "no-vault";
  }
  return "no-vault";
}

}  // namespace orvel::signin
