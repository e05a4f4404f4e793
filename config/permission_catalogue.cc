#include "config/permission_catalogue.h"

#include <utility>

#include "config/app_commands.h"
#include "framework/ipc/framework_commands.h"

namespace orvel::config {

namespace {

using framework::ipc::FrameworkCommandGroup;
using framework::ipc::FrameworkCommandName;

void add_command_permissions(acl::PermissionManifest& manifest, std::string_view command) {
  acl::CommandPermission allow;
  allow.identifier = permission_identifier("allow-", command);
  allow.allow.emplace_back(command);
  acl::CommandPermission deny;
  deny.identifier = permission_identifier("deny-", command);
  deny.deny.emplace_back(command);
  manifest.permissions.emplace(allow.identifier, std::move(allow));
  manifest.permissions.emplace(deny.identifier, std::move(deny));
}

acl::PermissionGroup default_group() {
  acl::PermissionGroup group;
  group.identifier = "default";
  return group;
}

}  // namespace

std::string permission_identifier(std::string_view prefix, std::string_view command) {
  std::string identifier(prefix);
  for (char c : command) identifier += c == '_' ? '-' : c;
  return identifier;
}

PermissionManifests build_permission_manifests() {
  PermissionManifests manifests;

  acl::PermissionManifest& app = manifests[std::string(kAppManifestKey)];
  for (const AppCommand& command : kAppCommands) add_command_permissions(app, command.name);

  acl::PermissionManifest& core = manifests[std::string(kCoreManifestKey)];
  core.default_group = default_group();
  for (const FrameworkCommandGroup& group : framework::ipc::framework_command_groups()) {
    const std::string key = std::string(kCoreManifestKey) + ":" + std::string(group.name);
    core.default_group->members.push_back(key + ":default");

    acl::PermissionManifest& manifest = manifests[key];
    manifest.default_group = default_group();
    for (const FrameworkCommandName& command : group.default_commands) {
      add_command_permissions(manifest, command.name);
      manifest.default_group->members.push_back(permission_identifier("allow-", command.name));
    }
    for (const FrameworkCommandName& command : group.other_commands) {
      add_command_permissions(manifest, command.name);
    }
  }
  return manifests;
}

}  // namespace orvel::config
