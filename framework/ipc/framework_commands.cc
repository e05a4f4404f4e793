/*
 * Holds the table of page command names by group and answers lookups in it. Each group record
 * points at one or two constant arrays; a query goes from the group's name to its record and then
 * through its default and its other commands. A row marked kListed gives the same negative answer
 * as a name that is in neither array, so the mark matters only to code that reads the rows
 * themselves. The functions only read constant data and need no lock.
 */
#include "framework/ipc/framework_commands.h"

namespace orvel::framework::ipc {

namespace {

constexpr auto kAnswered = CommandSupport::kAnswered;
constexpr auto kListed = CommandSupport::kListed;

// Each of these names has a branch in run_path_command. A row added here as answered needs a
// branch there too, or the table promises a command that the function does not know.
constexpr FrameworkCommandName kPathDefault[] = {
    {"resolve_directory", kAnswered}, {"resolve", kAnswered},
    {"normalize", kAnswered},         {"join", kAnswered},
    {"dirname", kAnswered},           {"extname", kAnswered},
    {"basename", kAnswered},          {"is_absolute", kAnswered},
};

// These four are the whole group, so its second span in kGroups is empty.
constexpr FrameworkCommandName kEventDefault[] = {
    {"listen", kAnswered},
    {"unlisten", kAnswered},
    {"emit", kAnswered},
    {"emit_to", kAnswered},
};

// Only queries and "internal_toggle_maximize" are in the default group: no framework command that
// sizes, moves, shows, hides or closes a window is reachable from a page.
constexpr FrameworkCommandName kWindowDefault[] = {
    {"get_all_windows", kAnswered},  {"scale_factor", kAnswered},
    {"inner_position", kAnswered},   {"outer_position", kAnswered},
    {"inner_size", kAnswered},       {"outer_size", kAnswered},
    {"is_fullscreen", kAnswered},    {"is_minimized", kAnswered},
    {"is_maximized", kAnswered},     {"is_focused", kAnswered},
    {"is_decorated", kAnswered},     {"is_resizable", kAnswered},
    {"is_maximizable", kAnswered},   {"is_minimizable", kAnswered},
    {"is_closable", kAnswered},      {"is_visible", kAnswered},
    {"is_enabled", kAnswered},       {"title", kAnswered},
    {"current_monitor", kAnswered},  {"primary_monitor", kAnswered},
    {"monitor_from_point", kListed}, {"available_monitors", kAnswered},
    {"cursor_position", kListed},    {"theme", kAnswered},
    {"is_always_on_top", kAnswered}, {"activity_name", kListed},
    {"scene_identifier", kListed},   {"internal_toggle_maximize", kAnswered},
};
// Nothing here is answered: a query for "window" and "set_title" finds the row and still returns
// false. Changing a row to kAnswered changes only what the lookup reports; the table holds no
// behaviour.
constexpr FrameworkCommandName kWindowOther[] = {
    {"create", kListed},
    {"center", kListed},
    {"request_user_attention", kListed},
    {"set_enabled", kListed},
    {"set_resizable", kListed},
    {"set_maximizable", kListed},
    {"set_minimizable", kListed},
    {"set_closable", kListed},
    {"set_title", kListed},
    {"maximize", kListed},
    {"unmaximize", kListed},
    {"toggle_maximize", kListed},
    {"minimize", kListed},
    {"unminimize", kListed},
    {"show", kListed},
    {"hide", kListed},
    {"close", kListed},
    {"destroy", kListed},
    {"set_decorations", kListed},
    {"set_shadow", kListed},
    {"set_effects", kListed},
    {"set_always_on_top", kListed},
    {"set_always_on_bottom", kListed},
    {"set_visible_on_all_workspaces", kListed},
    {"set_content_protected", kListed},
    {"set_size", kListed},
    {"set_min_size", kListed},
    {"set_max_size", kListed},
    {"set_size_constraints", kListed},
    {"set_position", kListed},
    {"set_fullscreen", kListed},
    {"set_simple_fullscreen", kListed},
    {"set_focus", kListed},
    {"set_focusable", kListed},
    {"set_icon", kListed},
    {"set_skip_taskbar", kListed},
    {"set_cursor_grab", kListed},
    {"set_cursor_visible", kListed},
    {"set_cursor_icon", kListed},
    {"set_cursor_position", kListed},
    {"set_ignore_cursor_events", kListed},
    {"start_dragging", kListed},
    {"start_resize_dragging", kListed},
    {"set_progress_bar", kListed},
    {"set_badge_count", kListed},
    {"set_overlay_icon", kListed},
    {"set_badge_label", kListed},
    {"set_title_bar_style", kListed},
    {"set_theme", kListed},
    {"set_background_color", kListed},
};

// Being in the default group does not mean being answered: internal_toggle_devtools is listed
// only, while the other three are answered.
constexpr FrameworkCommandName kWebviewDefault[] = {
    {"get_all_webviews", kAnswered},
    {"webview_position", kAnswered},
    {"webview_size", kAnswered},
    {"internal_toggle_devtools", kListed},
};
// clear_all_browsing_data shares its name with a Window method, but the row is listed only and
// nothing in this table connects the two.
constexpr FrameworkCommandName kWebviewOther[] = {
    {"create_webview", kListed},
    {"create_webview_window", kListed},
    {"set_webview_size", kListed},
    {"set_webview_position", kListed},
    {"set_webview_focus", kListed},
    {"set_webview_auto_resize", kListed},
    {"set_webview_zoom", kListed},
    {"set_webview_background_color", kListed},
    {"webview_close", kListed},
    {"webview_show", kListed},
    {"webview_hide", kListed},
    {"reparent", kListed},
    {"clear_all_browsing_data", kListed},
    {"print", kListed},
};

// The app-event listeners have permissions but are not answered.
constexpr FrameworkCommandName kAppDefault[] = {
    {"version", kAnswered},           {"name", kAnswered},
    {"framework_version", kAnswered}, {"identifier", kAnswered},
    {"bundle_type", kAnswered},       {"register_listener", kListed},
    {"remove_listener", kListed},     {"supports_multiple_windows", kAnswered},
};
// These rows go into the group's other_commands. A lookup searches both spans, so moving a row
// between the two arrays changes its group membership but not whether it is answered.
constexpr FrameworkCommandName kAppOther[] = {
    {"app_show", kListed},
    {"app_hide", kListed},
    {"default_window_icon", kListed},
    {"set_app_theme", kListed},
    {"fetch_data_store_identifiers", kListed},
    {"remove_data_store", kListed},
    {"set_dock_visibility", kListed},
};

// The group is offered although no row is answered, so the failure of a call lies with the command
// and not with the group.
constexpr FrameworkCommandName kImageDefault[] = {
    {"new", kListed},  {"from_bytes", kListed}, {"from_path", kListed},
    {"rgba", kListed}, {"size", kListed},
};

// Command names are unique only within a group: "close" is also a window command, so a lookup
// needs the group as well.
constexpr FrameworkCommandName kResourcesDefault[] = {
    {"close", kListed},
};

// Support can differ for the same name: is_enabled is answered in the window group but only listed
// here.
constexpr FrameworkCommandName kMenuDefault[] = {
    {"new", kListed},
    {"append", kListed},
    {"prepend", kListed},
    {"insert", kListed},
    {"remove", kListed},
    {"remove_at", kListed},
    {"items", kListed},
    {"get", kListed},
    {"popup", kListed},
    {"create_default", kListed},
    {"set_as_app_menu", kListed},
    {"set_as_window_menu", kListed},
    {"text", kListed},
    {"set_text", kListed},
    {"is_enabled", kListed},
    {"set_enabled", kListed},
    {"set_accelerator", kListed},
    {"set_as_windows_menu_for_nsapp", kListed},
    {"set_as_help_menu_for_nsapp", kListed},
    {"is_checked", kListed},
    {"set_checked", kListed},
    {"set_icon", kListed},
};

// There is no tray on this platform: the group is listed but not offered.
constexpr FrameworkCommandName kTrayDefault[] = {
    {"new", kListed},
    {"get_by_id", kListed},
    {"remove_by_id", kListed},
    {"set_icon", kListed},
    {"set_menu", kListed},
    {"set_tooltip", kListed},
    {"set_title", kListed},
    {"set_visible", kListed},
    {"set_temp_dir_path", kListed},
    {"set_icon_as_template", kListed},
    {"set_icon_with_as_template", kListed},
    {"set_show_menu_on_left_click", kListed},
};
// The columns are name, offered, default commands and other commands, and {} is an empty span that
// a search passes over. The spans refer to the constant arrays above, which last for the whole
// run. Callers see this order through framework_command_groups, so a row's position is part of the
// result.
constexpr FrameworkCommandGroup kGroups[] = {
    {"path", true, kPathDefault, {}},
    {"event", true, kEventDefault, {}},
    {"window", true, kWindowDefault, kWindowOther},
    {"webview", true, kWebviewDefault, kWebviewOther},
    {"app", true, kAppDefault, kAppOther},
    {"image", true, kImageDefault, {}},
    {"resources", true, kResourcesDefault, {}},
    {"menu", true, kMenuDefault, {}},
    {"tray", false, kTrayDefault, {}},
};

// Stops at the first row with the name, so a second row for it in the same array would have no
// effect.
bool answers(std::span<const FrameworkCommandName> names, std::string_view command) {
  for (const FrameworkCommandName& name : names) {
    if (name.name == command) return name.support == CommandSupport::kAnswered;
  }
  return false;
}

}  // namespace

// The span refers to static data, so a caller may keep it.
std::span<const FrameworkCommandGroup> framework_command_groups() { return kGroups; }

// Names are compared exactly, including case. The result points into kGroups and must not be
// freed.
const FrameworkCommandGroup* find_framework_group(std::string_view name) {
  for (const FrameworkCommandGroup& group : kGroups) {
    // The loop variable is a reference, so this is the address of the table's own row and not of a
    // copy that ends with the loop.
    if (group.name == name) return &group;
  }
  return nullptr;
}

// Takes the two names already split: "window" with "title" gives true, while "plugin:window"
// matches no group and gives false.
bool answers_framework_command(std::string_view group, std::string_view command) {
  const FrameworkCommandGroup* found = find_framework_group(group);
  // The null test must come before offered is read. "tray" stops here, whatever its rows say.
  if (found == nullptr || !found->offered) return false;
  // The second array is searched whenever the first gives false, even if the name was found there
  // as listed only.
  return answers(found->default_commands, command) || answers(found->other_commands, command);
}

}  // namespace orvel::framework::ipc
