// The framework's own page commands ("plugin:<group>|<command>"), group by group: the one list of
// their names. The permission catalogue gives each an allow- and a deny- permission from it, and
// the command groups answer by it: a listed command its group does not answer, and any command
// not listed, is "Command {} not found"; a group that is listed but not offered here is "plugin {}
// not found". Pure data; any thread.
#pragma once

#include <span>
#include <string_view>

namespace orvel::framework::ipc {

enum class CommandSupport : bool {
  kListed,    // has permissions, but this platform's group does not answer it
  kAnswered,  // the group answers it
};

struct FrameworkCommandName {
  std::string_view name;
  CommandSupport support;
};

struct FrameworkCommandGroup {
  std::string_view name;
  bool offered;  // false: the group does not exist on this platform ("plugin {} not found")
  // The commands of the group's default group, in its stored order, then the rest.
  std::span<const FrameworkCommandName> default_commands;
  std::span<const FrameworkCommandName> other_commands;
};

// The nine groups, in the order of the umbrella manifest's default group.
std::span<const FrameworkCommandGroup> framework_command_groups();

// The group named `name`; null when there is none.
const FrameworkCommandGroup* find_framework_group(std::string_view name);

// True when `group` is offered and answers `command`.
bool answers_framework_command(std::string_view group, std::string_view command);

}  // namespace orvel::framework::ipc
