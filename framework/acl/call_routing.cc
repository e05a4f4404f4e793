#include "framework/acl/call_routing.h"

#include <utility>

namespace orvel::acl {

std::optional<PluginCommand> split_plugin_command(std::string_view text) {
  if (!text.starts_with(kPluginPrefix)) return std::nullopt;
  std::string_view rest = text.substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return PluginCommand{rest, {}};
  std::string_view command = rest.substr(bar + 1);
  command = command.substr(0, command.find('|'));
  return PluginCommand{rest.substr(0, bar), command};
}

CallRoute route_call(const AccessList& list, std::string_view command,
                     std::string_view window_label, std::string_view webview_label,
                     const CallerContext& caller) {
  CallRoute result;
  auto entries = check_command_access(list, command, window_label, webview_label, caller);
  const auto plugin = split_plugin_command(command);

  if (!plugin && std::holds_alternative<LocalCaller>(caller) && !list.check_app_commands) {
    result.route = Route::kAppHandler;
    if (entries) result.entries = std::move(*entries);
    return result;
  }
  if (!entries) {
    if (command == kChannelFetchCommand) {
      result.route = Route::kChannelFetch;
      result.plugin = *plugin;
      return result;
    }
    result.route = Route::kRefused;
    result.refusal = not_allowed_text(command);
    return result;
  }
  result.entries = std::move(*entries);
  if (plugin) {
    result.route = Route::kFrameworkGroup;
    result.plugin = *plugin;
  } else {
    result.route = Route::kAppHandler;
  }
  return result;
}

std::string not_allowed_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string plugin_not_found_text(std::string_view group) {
  return "plugin " + std::string(group) + " not found";
}

std::string command_not_found_text(std::string_view command) {
  return "Command " + std::string(command) + " not found";
}

}  // namespace orvel::acl
