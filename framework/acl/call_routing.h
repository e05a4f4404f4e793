// Where one page call goes once the carrier knows who made it: refused, to the application's
// command handler, or to one of the framework's command groups. Pure; the carrier calls
// `route_call` once per call, on the main thread, after the invoke-key test.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/acl/access_check.h"
#include "framework/acl/access_list.h"

namespace orvel::acl {

// Framework commands are "plugin:" + group + "|" + command.
inline constexpr std::string_view kPluginPrefix = "plugin:";

// The framework's internal channel group, which carries large command results back to the page
// in a second request. Its name begins with "__" so that it cannot clash with a real group.
inline constexpr std::string_view kChannelGroup = "__channel__";
// The channel-data fetch: the one command that passes without a grant, because it only hands a
// page data that an admitted call of that page produced.
inline constexpr std::string_view kChannelFetchCommand = "plugin:__channel__|fetch";

struct PluginCommand {
  std::string_view group;    // before the first "|"
  std::string_view command;  // after it, up to a second "|"; empty when there is no "|"
};

// Splits a framework command text; nothing when `text` does not begin with "plugin:". The views
// point into `text`.
std::optional<PluginCommand> split_plugin_command(std::string_view text);

enum class Route {
  kRefused,         // answer `refusal`; no handler runs
  kAppHandler,      // hand the call to the application's command handler, with `entries`
  kFrameworkGroup,  // dispatch `plugin.command` to the framework group `plugin.group`
  kChannelFetch,    // the channel-data fetch, let through without a grant (`plugin` is filled)
};

struct CallRoute {
  Route route = Route::kRefused;
  std::string refusal;               // kRefused: "Command {} not allowed by ACL"
  PluginCommand plugin;              // kFrameworkGroup, kChannelFetch: views into the command text
  std::vector<AccessEntry> entries;  // the matching entries (empty for kChannelFetch)
};

// The access list's decision and dispatch steps for one call (the invoke key has been checked):
// the check of `check_command_access`, then
// - a command without the "plugin:" prefix from a Local caller goes to the handler whatever the
//   check found when `check_app_commands` is off;
// - a call without a grant is refused, except the channel-data fetch;
// - an admitted "plugin:" command goes to its group, any other to the application's handler.
// The returned views point into `command`, which must outlive the result.
CallRoute route_call(const AccessList& list, std::string_view command,
                     std::string_view window_label, std::string_view webview_label,
                     const CallerContext& caller);

// The framework's answer texts, the placeholder filled with the text exactly as given.
std::string not_allowed_text(std::string_view command);        // "Command {} not allowed by ACL"
std::string plugin_not_found_text(std::string_view group);     // "plugin {} not found"
std::string command_not_found_text(std::string_view command);  // "Command {} not found"

}  // namespace orvel::acl
