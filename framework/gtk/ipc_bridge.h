// The bridge script and the names it shares with the page API and the carrier. Internal to the
// carrier.
#pragma once

#include <string_view>

namespace orvel::framework::ipc {

// The script world of the bridge. Page scripts run in the page's own world and can neither see
// the bridge's globals nor the message handler registered in this world.
inline constexpr char kBridgeWorld[] = "orvel-ipc";
// The message handler, reachable as window.webkit.messageHandlers.__orvel_ipc in kBridgeWorld only.
inline constexpr char kHandlerName[] = "__orvel_ipc";
// The text in the page API script that the carrier replaces with the invoke key.
inline constexpr std::string_view kKeyPlaceholder = "__ORVEL_INVOKE_KEY__";
// The bridge's event-delivery function in kBridgeWorld, called with the event's JSON text.
inline constexpr char kDeliverFunction[] = "__orvel_ipc_deliver";

extern const std::string_view kBridgeScript;
// The framework's page API (`__SHELL__`), embedded from page_api.js; injected where the context's
// page API scripts name kFrameworkPageApi.
extern const std::string_view kPageApiScript;

}  // namespace orvel::framework::ipc
