// The framework's own command groups: the calls whose text begins with "plugin:". The carrier
// runs them on the main thread after the access list has admitted them. Which groups are offered
// and which of their commands are answered is the table of framework/ipc/framework_commands.h;
// the pure groups path and app are framework/ipc/framework_groups.h, event, window and webview
// (queries only) are here, and the internal channel group is the carrier's.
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
using EventEmitter =
    std::function<Result<void>(const std::string& event, const nlohmann::json& payload,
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
