// The permission catalogue: for every page command the shell and its framework know, an allow-
// and a deny- permission, and the default groups. Carried in AppContext beside the access list,
// which is its resolved form (config/access_list.h); nothing reads it while the shell runs.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "framework/acl/permissions.h"

namespace orvel::config {

using PermissionManifests = std::map<std::string, acl::PermissionManifest>;

// The manifest of the shell's own commands; it has no default group.
inline constexpr std::string_view kAppManifestKey = "__app-acl__";
// The umbrella manifest whose default group names the default groups of the framework's
// manifests ("core:<group>").
inline constexpr std::string_view kCoreManifestKey = "core";

// "allow-" or "deny-" followed by the command name with every "_" written as "-".
std::string permission_identifier(std::string_view prefix, std::string_view command);

// The eleven manifests: "__app-acl__" (40 permissions), "core" (default group only) and the nine
// framework manifests "core:app" ... "core:window" (326 permissions). Built from tables; call once.
PermissionManifests build_permission_manifests();

}  // namespace orvel::config
