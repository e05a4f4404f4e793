#include "config/permission_catalogue.h"

#include <span>
#include <utility>

namespace orvel::config {

namespace {

using Names = std::span<const std::string_view>;

// The shell's own commands, in byte order. The three yolu_ commands have permissions and
// access-list keys but no handler.
constexpr std::string_view kAppCommands[] = {
    "orvel_app_ready",
    "orvel_gate_open",
    "orvel_gate_show",
    "orvel_open_app_window",
    "orvel_open_window",
    "orvel_signin_forget",
    "orvel_signin_forget_here",
    "orvel_signin_mint",
    "orvel_signin_share",
    "orvel_signin_state",
    "orvel_update_begin",
    "orvel_update_chunk",
    "orvel_update_install",
    "orvel_window_ctl",
    "tts_available",
    "tts_speak",
    "tts_stop",
    "yolu_devtools",
    "yolu_private_window",
    "yolu_set_options",
};

// The framework's command groups. Each lists the commands of its default group, in the group's
// stored order, then the rest of the group's commands; every command gets both permissions.

constexpr std::string_view kAppDefault[] = {
    "version",           "name",
    "framework_version", "identifier",
    "bundle_type",       "register_listener",
    "remove_listener",   "supports_multiple_windows",
};
constexpr std::string_view kAppOther[] = {
    "app_show",
    "app_hide",
    "default_window_icon",
    "set_app_theme",
    "fetch_data_store_identifiers",
    "remove_data_store",
    "set_dock_visibility",
};

constexpr std::string_view kEventDefault[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr std::string_view kImageDefault[] = {"new", "from_bytes", "from_path", "rgba", "size"};

constexpr std::string_view kMenuDefault[] = {
    "new",
    "append",
    "prepend",
    "insert",
    "remove",
    "remove_at",
    "items",
    "get",
    "popup",
    "create_default",
    "set_as_app_menu",
    "set_as_window_menu",
    "text",
    "set_text",
    "is_enabled",
    "set_enabled",
    "set_accelerator",
    "set_as_windows_menu_for_nsapp",
    "set_as_help_menu_for_nsapp",
    "is_checked",
    "set_checked",
    "set_icon",
};

constexpr std::string_view kPathDefault[] = {
    "resolve_directory", "resolve", "normalize", "join",
    "dirname",           "extname", "basename",  "is_absolute",
};

constexpr std::string_view kResourcesDefault[] = {"close"};

constexpr std::string_view kTrayDefault[] = {
    "new",
    "get_by_id",
    "remove_by_id",
    "set_icon",
    "set_menu",
    "set_tooltip",
    "set_title",
    "set_visible",
    "set_temp_dir_path",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_show_menu_on_left_click",
};

constexpr std::string_view kWebviewDefault[] = {
    "get_all_webviews",
    "webview_position",
    "webview_size",
    "internal_toggle_devtools",
};
constexpr std::string_view kWebviewOther[] = {
    "create_webview",
    "create_webview_window",
    "set_webview_size",
    "set_webview_position",
    "set_webview_focus",
    "set_webview_auto_resize",
    "set_webview_zoom",
    "set_webview_background_color",
    "webview_close",
    "webview_show",
    "webview_hide",
    "reparent",
    "clear_all_browsing_data",
    "print",
};

// Only queries and "internal_toggle_maximize" are in the default group: no framework command that
// sizes, moves, shows, hides or closes a window is reachable from a page.
constexpr std::string_view kWindowDefault[] = {
    "get_all_windows",    "scale_factor",
    "inner_position",     "outer_position",
    "inner_size",         "outer_size",
    "is_fullscreen",      "is_minimized",
    "is_maximized",       "is_focused",
    "is_decorated",       "is_resizable",
    "is_maximizable",     "is_minimizable",
    "is_closable",        "is_visible",
    "is_enabled",         "title",
    "current_monitor",    "primary_monitor",
    "monitor_from_point", "available_monitors",
    "cursor_position",    "theme",
    "is_always_on_top",   "activity_name",
    "scene_identifier",   "internal_toggle_maximize",
};
constexpr std::string_view kWindowOther[] = {
    "create",
    "center",
    "request_user_attention",
    "set_enabled",
    "set_resizable",
    "set_maximizable",
    "set_minimizable",
    "set_closable",
    "set_title",
    "maximize",
    "unmaximize",
    "toggle_maximize",
    "minimize",
    "unminimize",
    "show",
    "hide",
    "close",
    "destroy",
    "set_decorations",
    "set_shadow",
    "set_effects",
    "set_always_on_top",
    "set_always_on_bottom",
    "set_visible_on_all_workspaces",
    "set_content_protected",
    "set_size",
    "set_min_size",
    "set_max_size",
    "set_size_constraints",
    "set_position",
    "set_fullscreen",
    "set_simple_fullscreen",
    "set_focus",
    "set_focusable",
    "set_icon",
    "set_skip_taskbar",
    "set_cursor_grab",
    "set_cursor_visible",
    "set_cursor_icon",
    "set_cursor_position",
    "set_ignore_cursor_events",
    "start_dragging",
    "start_resize_dragging",
    "set_progress_bar",
    "set_badge_count",
    "set_overlay_icon",
    "set_badge_label",
    "set_title_bar_style",
    "set_theme",
    "set_background_color",
};

struct FrameworkGroup {
  std::string_view name;
  Names default_commands;
  Names other_commands;
};

// In the order of the umbrella manifest's default group.
constexpr FrameworkGroup kFrameworkGroups[] = {
    {"path", kPathDefault, {}},
    {"event", kEventDefault, {}},
    {"window", kWindowDefault, kWindowOther},
    {"webview", kWebviewDefault, kWebviewOther},
    {"app", kAppDefault, kAppOther},
    {"image", kImageDefault, {}},
    {"resources", kResourcesDefault, {}},
    {"menu", kMenuDefault, {}},
    {"tray", kTrayDefault, {}},
};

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
  for (std::string_view command : kAppCommands) add_command_permissions(app, command);

  acl::PermissionManifest& core = manifests[std::string(kCoreManifestKey)];
  core.default_group = default_group();
  for (const FrameworkGroup& group : kFrameworkGroups) {
    const std::string key = std::string(kCoreManifestKey) + ":" + std::string(group.name);
    core.default_group->members.push_back(key + ":default");

    acl::PermissionManifest& manifest = manifests[key];
    manifest.default_group = default_group();
    for (std::string_view command : group.default_commands) {
      add_command_permissions(manifest, command);
      manifest.default_group->members.push_back(permission_identifier("allow-", command));
    }
    for (std::string_view command : group.other_commands) {
      add_command_permissions(manifest, command);
    }
  }
  return manifests;
}

}  // namespace orvel::config
