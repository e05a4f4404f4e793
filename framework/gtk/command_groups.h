// The framework's own command groups: the calls whose text begins with "plugin:". The carrier
// runs them on the main thread after the access list has admitted them.
//
// Handled here: path (basename, dirname, extname, is_absolute, join, normalize, resolve,
// resolve_directory), event (listen, unlisten, emit, emit_to), app (version, name, identifier,
// framework_version, bundle_type, supports_multiple_windows), window queries (see
// command_groups.cc), webview queries (get_all_webviews, webview_size, webview_position) and the
// internal channel group. Every other command of a known group, and every command of the groups
// image, menu and resources, is answered "Command {} not found".
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/context/app_context.h"
#include "framework/ipc/page_command.h"

namespace orvel::framework::ipc {

// Emits an event to every page (no target) or to the pages of the windows with the given label.
using EventEmitter = std::function<Result<void>(const std::string& event,
                                                const nlohmann::json& payload,
                                                const std::optional<std::string>& target_label)>;

struct FrameworkCall {
  std::string_view group;
  std::string_view command;
  const Payload& payload;
  const WindowHandle& window;  // the calling window
  const std::shared_ptr<App>& app;
  const AppContext& context;
  const EventEmitter& emit;
};

enum class GroupOutcome {
  kAnswered,     // `answer` has been answered
  kNoSuchGroup,  // "plugin {} not found", naming the group
  kNotHandled,   // "Command {} not found", naming the command
};

// Main thread. Answers the call through `answer` when the outcome is kAnswered; otherwise leaves
// it untouched for the carrier's rejection.
GroupOutcome run_framework_command(const FrameworkCall& call, Answer& answer);

}  // namespace orvel::framework::ipc
