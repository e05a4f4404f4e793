// What the carrier hands to the application's command handler for one admitted page call.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/acl/access_list.h"

namespace orvel::framework {

class App;
class Window;
using WindowHandle = std::shared_ptr<Window>;

// Raw bytes, for a call whose payload was an ArrayBuffer or a typed array.
using Bytes = std::vector<std::uint8_t>;
using Payload = std::variant<nlohmann::json, Bytes>;

// A one-shot answer to the page's promise. Move-only. Safe to use from any thread: the reply is
// carried to the main loop. An Answer destroyed without having answered is a bug: it logs one
// line naming the command and rejects the promise, so that no page waits forever.
class Answer {
 public:
  Answer() = default;
  Answer(Answer&&) noexcept;
  Answer& operator=(Answer&&) noexcept;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer();

  void resolve(nlohmann::json value);
  void reject(std::string error_text);
  bool answered() const;

  struct Sink;  // the carrier's side; see ipc.cc
  explicit Answer(std::shared_ptr<Sink> sink);

 private:
  std::shared_ptr<Sink> sink_;
};

struct PageCommand {
  std::string name;                           // exactly as the page sent it
  Payload payload;                            // JSON arguments by key, or raw bytes
  WindowHandle window;                        // the window whose webview made the call
  std::shared_ptr<App> app;                   // the application handle
  std::vector<acl::AccessEntry> acl_entries;  // the entries that admitted the call
  Answer answer;
};

// The application's command handler. Runs on the main thread. Returns true when it took the call
// (it has answered, or will answer through the moved-out Answer); false leaves `command` untouched
// and the framework rejects it with "Command {} not found".
using CommandHandler = std::function<bool(PageCommand& command)>;

}  // namespace orvel::framework
