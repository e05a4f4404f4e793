// A value or an error, for failures that cross a boundary as values. Every layer uses it: the
// framework with an error text, the sign-in library with its small error kinds.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace orvel {

template <class T, class E>
class [[nodiscard]] Expected {
 public:
  Expected(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT: implicit
  Expected(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  T&& value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, E> state_;
};

template <class E>
class [[nodiscard]] Expected<void, E> {
 public:
  Expected() = default;
  Expected(E error) : error_(std::move(error)) {}  // NOLINT: implicit

  bool ok() const { return !error_.has_value(); }
  explicit operator bool() const { return ok(); }
  const E& error() const { return *error_; }

 private:
  std::optional<E> error_;
};

// For errors that are a message (a struct with a `message` text): error() gives the text.
template <class T, class E>
class [[nodiscard]] MessageResult : public Expected<T, E> {
 public:
  using Expected<T, E>::Expected;
  const std::string& error() const { return Expected<T, E>::error().message; }
};

}  // namespace orvel
