/*
 * Turns the permission catalogue into the access list that says which commands may be called from
 * which windows and origins. The built-in grants are expanded, group by group, into two
 * collections of command keys, allowed and denied. Each key is then paired with the same entries,
 * one for the local context and one for each app origin, all limited to the app's window globs. An
 * unknown name, a malformed pattern or too deep a nesting ends the build with an error, so no
 * partial list is returned.
 */
#include "config/access_list.h"

#include <memory>
#include <utility>
#include <vector>

#include "config/app_commands.h"
#include "orvel/settings.h"

namespace orvel::config {

namespace {

// App commands keep their bare name; others become "plugin:group|command". If the core key is
// "core", manifest "core:window" with command "show" gives "plugin:window|show". The core key
// alone has no trailing colon, so it isn't shortened.
std::string command_key(std::string_view manifest, std::string_view command) {
  if (manifest == kAppManifestKey) return std::string(command);
  std::string_view group = manifest;
  const std::string core_prefix = std::string(kCoreManifestKey) + ":";
  if (group.starts_with(core_prefix)) group.remove_prefix(core_prefix.size());
  return "plugin:" + std::string(group) + "|" + std::string(command);
}

class Resolver {
 public:
  explicit Resolver(const PermissionManifests& manifests) : manifests_(manifests) {}

  // Walks groups recursively and collects commands at the leaves, adding to what earlier calls
  // collected. Top-level grants start at depth 0, so members at depth 8 still resolve and depth 9
  // is refused. On an error, commands gathered before it stay in out_, so the result must then be
  // dropped.
  Result<void> resolve(std::string_view manifest_key, std::string_view identifier, int depth) {
    // Groups name groups; a cycle in the catalogue would otherwise never end.
    if (depth > 8)
      return make_error("permission groups nest too deeply at " +
                        describe(manifest_key, identifier));
    const auto manifest = manifests_.find(std::string(manifest_key));
    if (manifest == manifests_.end()) {
      return make_error("unknown permission manifest in " + describe(manifest_key, identifier));
    }
    const acl::PermissionGroup* group = nullptr;
    // Groups are looked up before permissions, so a group hides a permission of the same name.
    // Without a default group, "default" is tried as an ordinary name.
    if (identifier == "default" && manifest->second.default_group) {
      group = &*manifest->second.default_group;
    } else if (const auto g = manifest->second.groups.find(std::string(identifier));
               g != manifest->second.groups.end()) {
      group = &g->second;
    }
    if (group != nullptr) {
      for (const std::string& member : group->members) {
        // "core:window:default" names another manifest's permission; a bare identifier one of
        // the same manifest.
        const std::size_t colon = member.rfind(':');
        // Splitting at the last colon keeps colons inside the manifest key: "core:window:default"
        // becomes "core:window" and "default".
        const auto result = colon == std::string::npos
                                ? resolve(manifest_key, member, depth + 1)
                                : resolve(std::string_view(member).substr(0, colon),
                                          std::string_view(member).substr(colon + 1), depth + 1);
        if (!result) return result;
      }
      return {};
    }
    const auto permission = manifest->second.permissions.find(std::string(identifier));
    if (permission == manifest->second.permissions.end()) {
      return make_error("unknown permission " + describe(manifest_key, identifier));
    }
    for (const std::string& command : permission->second.allow) {
      out_.allowed.insert(command_key(manifest_key, command));
    }
    // A command both allowed and denied is recorded on both sides; the conflict isn't settled
    // here.
    for (const std::string& command : permission->second.deny) {
      out_.denied.insert(command_key(manifest_key, command));
    }
    return {};
  }

  // Moves the result out, so call it once, after the last resolve.
  ResolvedCommands take() { return std::move(out_); }

 private:
  static std::string describe(std::string_view manifest, std::string_view identifier) {
    return "'" + std::string(manifest) + ":" + std::string(identifier) + "'";
  }

  // Held by reference: the manifests must outlive the resolver.
  const PermissionManifests& manifests_;
  ResolvedCommands out_;
};

}  // namespace

std::span<const PermissionRef> granted_permissions() {
  // The allow- identifiers are made from the command names once; the references point into them.
  static const std::vector<std::string> identifiers = [] {
    std::vector<std::string> out;
    for (const AppCommand& command : kAppCommands) {
      out.push_back(permission_identifier("allow-", command.name));
    }
    return out;
  }();
  // Built after the identifiers, which must not change afterwards; being static, both keep the
  // returned span valid after the call.
  static const std::vector<PermissionRef> granted = [] {
    std::vector<PermissionRef> out{{kCoreManifestKey, "default"}};
    for (const std::string& identifier : identifiers) out.push_back({kAppManifestKey, identifier});
    return out;
  }();
  return granted;
}

std::span<const std::string> app_origins() {
  static const std::string origins[] = {
      settings::kPlatformOrigin,
      settings::kSecondOrigin,
      std::string("https://*.") + settings::kPlatformDomain,
  };
  return origins;
}

// Stops at the first grant that fails.
Result<ResolvedCommands> resolve_permissions(const PermissionManifests& manifests,
                                             std::span<const PermissionRef> granted) {
  Resolver resolver(manifests);
  for (const PermissionRef& ref : granted) {
    if (auto resolved = resolver.resolve(ref.manifest, ref.identifier, 0); !resolved) {
      return make_error(resolved.error());
    }
  }
  return resolver.take();
}

Result<acl::AccessList> build_access_list(const PermissionManifests& manifests) {
  auto commands = resolve_permissions(manifests, granted_permissions());
  if (!commands) return make_error("access list: " + commands.error());

  // Compiled once: every entry's copies share the compiled form.
  std::vector<pattern::Glob> window_globs;
  for (std::string_view text : APP_WINDOW_GLOBS) {
    auto glob = pattern::Glob::compile(text);
    if (!glob)
      return make_error("access list: window glob '" + std::string(text) + "' is malformed");
    window_globs.push_back(std::move(*glob));
  }
  std::vector<acl::AccessEntry> entries;
  // With three origins, this local entry makes four in total.
  entries.push_back({acl::LocalContext{}, window_globs, {}, std::nullopt});
  for (const std::string& text : app_origins()) {
    auto compiled = pattern::UrlPattern::compile(text);
    if (!compiled) return make_error("access list: origin pattern: " + compiled.error());
    acl::OriginPattern origin{std::make_shared<const pattern::UrlPattern>(std::move(*compiled))};
    entries.push_back({acl::RemoteContext{std::move(origin)}, window_globs, {}, std::nullopt});
  }

  acl::AccessList list;
  for (const std::string& key : commands->allowed) list.allowed.emplace(key, entries);
  // Denials get the same entries as grants, so they cover the same windows and origins.
  for (const std::string& key : commands->denied) list.denied.emplace(key, entries);
  list.check_app_commands = true;
  return list;
}

}  // namespace orvel::config
