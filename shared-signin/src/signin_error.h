// The failure kinds of shared sign-in operations, and a result that carries a value or one.
#pragma once

#include <string_view>
#include <utility>
#include <variant>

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
class [[nodiscard]] SigninResult {
 public:
  SigninResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  SigninResult(SigninError error) : state_(std::in_place_index<1>, error) {}   // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  SigninError error() const { return std::get<1>(state_); }

 private:
  std::variant<T, SigninError> state_;
};

}  // namespace orvel::signin
