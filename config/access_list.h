// ACCESS_LIST: the permission catalogue resolved for the permissions the shell grants. Every key
// gets the same four entries: the shell's own content, the platform origin, the second origin
// and any https subdomain of the platform domain, each from windows labelled "main",
// "orvel-battle-*" or "private-*".
#pragma once

#include <set>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "config/permission_catalogue.h"
#include "framework/acl/access_list.h"

namespace orvel::config {

// A granted permission (or permission group): the manifest it belongs to and its identifier in
// that manifest ("default" names the manifest's default group).
struct PermissionRef {
  std::string_view manifest;
  std::string_view identifier;
};

// What the shell grants: the default group of "core", which reaches the default groups of the nine
// framework manifests, then the allow- permission of each of its own commands
// (config/app_commands.h), in that list's order.
std::span<const PermissionRef> granted_permissions();

// The window labels that may call commands, in entry order.
inline constexpr std::string_view APP_WINDOW_GLOBS[] = {"main", "orvel-battle-*", "private-*"};

// The three origin pattern texts of entries 2 to 4, from the build settings.
std::span<const std::string> app_origins();

// The command keys that `granted` reaches through `manifests`, in byte order: a shell command by
// its bare name, a framework command ("core:<group>" manifest) as "plugin:<group>|<command>".
// An error names a reference that the catalogue does not hold.
struct ResolvedCommands {
  std::set<std::string> allowed;
  std::set<std::string> denied;
};
Result<ResolvedCommands> resolve_permissions(const PermissionManifests& manifests,
                                             std::span<const PermissionRef> granted);

// ACCESS_LIST. Fails when a reference does not resolve or a glob or origin pattern does not
// compile; the caller ends the process with the message before the application is built.
Result<acl::AccessList> build_access_list(const PermissionManifests& manifests);

}  // namespace orvel::config
