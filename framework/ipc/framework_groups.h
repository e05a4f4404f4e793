// The framework's command groups whose answers are pure functions of their arguments and the
// application's identity: "path" and "app". Pure logic; any thread. The groups that need GTK live
// in framework/gtk/command_groups.h.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "framework/context/app_context.h"

namespace orvel::framework::ipc {

// The framework's own version, answered by "plugin:app|framework_version".
inline constexpr char kFrameworkVersion[] = "1.0.0";

// Looks up an environment variable; nothing when it is unset.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
EnvLookup process_env();

// The directories "plugin:path|resolve_directory" knows, by the number the page sends as
// "directory". Every other number is an error.
enum class BaseDirectory {
  kCache = 2,
  kConfig = 3,
  kData = 4,
  kLocalData = 5,
  kTemp = 12,
  kAppConfig = 13,
  kAppData = 14,
  kAppLocalData = 15,
  kAppCache = 16,
  kAppLog = 17,
  kHome = 21,
  kRuntime = 22,
};

// Answers one "plugin:path|" command. Nothing when the group has no such command; otherwise the
// result or an error text. `args` is null for a bytes payload. Paths are POSIX paths handled
// lexically: nothing touches the file system. `cwd` is the base of "resolve".
std::optional<Result<nlohmann::json>> run_path_command(std::string_view command,
                                                       const nlohmann::json* args,
                                                       const AppIdentity& identity,
                                                       const EnvLookup& env,
                                                       const std::string& cwd);

// Answers one "plugin:app|" command from the identity. Nothing when the group does not handle it
// (the app-event listeners are not offered).
std::optional<Result<nlohmann::json>> run_app_command(std::string_view command,
                                                      const AppIdentity& identity);

// Lexical path helpers behind the path group.
std::string normalize_path(std::string_view path);
std::string join_paths(const std::vector<std::string>& parts);

}  // namespace orvel::framework::ipc
