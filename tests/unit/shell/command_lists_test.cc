// The shell's command names are kept once (config/app_commands.h) and the framework's once
// (framework/ipc/framework_commands.h); the dispatcher, the catalogue and the access list follow
// from them. This proves that they still agree as the shell sees them at run time.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/access_list.h"
#include "config/app_commands.h"
#include "config/permission_catalogue.h"
#include "framework/ipc/framework_commands.h"
#include "src/main/dispatcher.h"

namespace orvel::shell {
namespace {

using framework::ipc::CommandSupport;

TEST(CommandLists, DispatcherCatalogueAndAccessListAgree) {
  const config::PermissionManifests manifests = config::build_permission_manifests();
  const auto resolved = config::resolve_permissions(manifests, config::granted_permissions());
  ASSERT_TRUE(resolved) << resolved.error();

  // Every key the access list allows is a shell command or a framework command of a default
  // group, and every one of those is allowed.
  std::set<std::string> expected;
  for (const config::AppCommand& command : config::kAppCommands) {
    expected.insert(std::string(command.name));
    EXPECT_EQ(is_shell_command(command.name), command.dispatched) << command.name;
    EXPECT_TRUE(manifests.at(std::string(config::kAppManifestKey))
                    .permissions.contains(config::permission_identifier("allow-", command.name)))
        << command.name;
  }
  for (const auto& group : framework::ipc::framework_command_groups()) {
    for (const auto& command : group.default_commands) {
      expected.insert("plugin:" + std::string(group.name) + "|" + std::string(command.name));
    }
    // A command the framework answers but no page may call would be dead code.
    for (const auto& command : group.other_commands) {
      EXPECT_EQ(command.support, CommandSupport::kListed) << group.name << "|" << command.name;
    }
  }
  EXPECT_EQ(resolved->allowed, expected);
  EXPECT_TRUE(resolved->denied.empty());

  // Names outside the list are not the dispatcher's.
  for (const char* name : {"orvel_app_readY", "plugin:app|version", "", "yolu_devtools"}) {
    EXPECT_FALSE(is_shell_command(name)) << name;
  }
}

}  // namespace
}  // namespace orvel::shell
