// The carrier's side of a one-shot Answer. Pure logic; any thread.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "framework/ipc/page_command.h"

namespace orvel::framework {

// One reply to a page's promise: a JSON value that resolves it, or an error text that rejects it.
struct Reply {
  bool ok = true;
  nlohmann::json value;  // the result, or the error text as a JSON string
};

// Shared by the Answer and, while it lives, nothing else: the first reply wins and is handed to
// `deliver` (which the carrier makes carry it to the main loop); any later one is logged and
// dropped. When the last Answer holding the sink is destroyed unanswered, the sink rejects the
// call itself, so no promise waits forever.
struct Answer::Sink {
  Sink(std::string command, std::function<void(Reply)> deliver)
      : command(std::move(command)), deliver(std::move(deliver)) {}
  ~Sink();
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;

  // True for the first reply only; later replies are logged and ignored.
  bool send(Reply reply);

  const std::string command;
  std::atomic<bool> done{false};
  std::function<void(Reply)> deliver;
};

// The text a dropped Answer rejects with.
inline constexpr const char* kDroppedAnswerText = "command {} was dropped without an answer";

}  // namespace orvel::framework
