// Result<T>: a value or an error text. Failures cross every boundary of the framework as values;
// the error text is what a page or a log line gets, so it never holds a secret.
#pragma once

#include <string>
#include <utility>

#include "base/expected.h"

namespace orvel {

struct Error {
  std::string message;
};

template <class T>
using Result = MessageResult<T, Error>;

inline Error make_error(std::string message) { return Error{std::move(message)}; }

}  // namespace orvel
