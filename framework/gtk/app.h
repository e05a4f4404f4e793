// The application: built from an AppContext, a command handler and a one-time setup hook; runs the
// GTK main loop on the main thread. No application id is registered when the context says so, so
// two processes of the shell are two applications, each with its own windows.
#pragma once

#include <any>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/context/app_context.h"
#include "framework/gtk/window.h"
#include "framework/ipc/page_command.h"

namespace orvel::framework {

class App;
// Called once on the main thread when the application is ready, before any window exists. An
// error ends the process with "Failed to setup app: " and the error's text.
using SetupHook = std::function<Result<void>(App& app)>;

class App : public std::enable_shared_from_this<App> {
 public:
  virtual ~App() = default;

  virtual const AppContext& context() const = 0;

  // Managed state by type. A second registration for the same type keeps the first value and
  // answers false.
  template <class T>
  bool manage(std::shared_ptr<T> value) {
    std::lock_guard lock(state_mutex_);
    return state_.emplace(std::type_index(typeid(T)), std::move(value)).second;
  }
  template <class T>
  std::shared_ptr<T> state() const {
    std::lock_guard lock(state_mutex_);
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : std::any_cast<std::shared_ptr<T>>(it->second);
  }

  // Windows. Any thread (posted to the main loop and awaited off it).
  virtual Result<WindowHandle> build_window(WindowBuilder builder) = 0;
  virtual WindowHandle get_window(const std::string& label) = 0;
  virtual std::vector<WindowHandle> windows() = 0;

  // Emits an event with a JSON payload to every page of every window. Any thread. Fails when the
  // name breaks the framework's rule for event names.
  virtual Result<void> emit(const std::string& event, nlohmann::json payload) = 0;

  // The same with a payload that is already JSON text (one valid JSON value, for example an object
  // whose members must keep their order), which reaches the pages as written. The default parses
  // the text and emits the value, which loses the order; the GTK application keeps it.
  virtual Result<void> emit_json_text(const std::string& event, const std::string& payload_json) {
    nlohmann::json payload = nlohmann::json::parse(payload_json, nullptr, false);
    if (payload.is_discarded()) return make_error("event payload is not JSON");
    return emit(event, std::move(payload));
  }

  // Asks the main loop to end; the process then exits with `code`. Any thread.
  virtual void exit(int code) = 0;

 private:
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::any> state_;
};

// Builds the application. Initialises GTK; fails when there is no display or the context is
// unusable. Main thread only.
Result<std::shared_ptr<App>> build_application(AppContext context, CommandHandler handler,
                                               SetupHook setup);

// Runs the main loop until exit() is called or the last window has closed; returns the exit code.
// Main thread only.
int run_application(const std::shared_ptr<App>& app);

// True on the thread that runs the GTK main loop.
bool on_main_thread();

}  // namespace orvel::framework
