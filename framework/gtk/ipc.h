// The IPC carrier between pages and the application: it injects the page API (`__SHELL__`) and a
// bridge into every webview, receives each page call with the origin of the document that made
// it, checks the invoke key and the access list, answers the framework's own command groups, hands
// every other admitted call to the application's command handler, and carries each answer back to
// the page exactly once. It also delivers events to the pages' listeners.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/context/app_context.h"
#include "framework/ipc/page_command.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace orvel::framework::ipc {

class Carrier {
 public:
  // `context` must outlive the carrier (the App owns both). Main thread.
  Carrier(const AppContext& context, CommandHandler handler);
  ~Carrier();
  Carrier(const Carrier&) = delete;
  Carrier& operator=(const Carrier&) = delete;

  // Main thread. Call for every new webview before its first load, before the window adds its own
  // init scripts: installs the page API script (all frames), the bridge and the message handler in
  // `manager`, which must belong to `view` alone (the handler learns the calling view from it).
  void attach(WebKitWebView* view, WebKitUserContentManager* manager, std::weak_ptr<Window> window,
              std::weak_ptr<App> app);

  // Emits `event` with `payload` to every listener in every page of every attached webview. Any
  // thread. Fails when the name breaks the framework's rule for event names.
  Result<void> emit(const std::string& event, const nlohmann::json& payload);
  // The same with a payload that is already JSON text, handed on as it is, so that its members
  // reach the pages in the order the text has them. `payload_json` must be one valid JSON value.
  Result<void> emit_json_text(const std::string& event, std::string_view payload_json);

  struct State;  // shared with the per-view bridges and pending answers; see ipc.cc

 private:
  std::shared_ptr<State> state_;
};

}  // namespace orvel::framework::ipc
