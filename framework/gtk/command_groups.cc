/*
 * Answers the commands of the framework's own groups that pages call. The entry point checks group
 * and command against the framework's table, then routes by group to a helper that gives a value,
 * an error, or nothing for a name it does not know. Window and webview queries first settle which
 * window they are about and then mostly read GTK state through its native view, so they must run
 * on the main thread. Sizes and positions leave here in physical pixels, as GTK's logical values
 * times the scale factor.
 */
#include "framework/gtk/command_groups.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/glib/gobject_ptr.h"
#include "framework/gtk/app.h"
#include "framework/gtk/window.h"
#include "framework/ipc/args.h"
#include "framework/ipc/framework_commands.h"
#include "framework/ipc/framework_groups.h"
#include "framework/ipc/message.h"

namespace orvel::framework::ipc {

namespace {

using nlohmann::json;

// Null when the payload holds something other than JSON, so users of the pointer must allow for
// that.
const json* json_args(const Payload& payload) { return std::get_if<json>(&payload); }

void answer_with(Answer& answer, Result<json> result) {
  if (result) {
    answer.resolve(std::move(result.value()));
  } else {
    answer.reject(result.error());
  }
}

// The window a window or webview query is about: the one named by "label" when the page names
// one, otherwise the calling window.
Result<WindowHandle> target_window(const FrameworkCall& call, std::string_view command) {
  ::orvel::ipc::ArgReader reader(command, json_args(call.payload));
  // A payload that is not JSON has no label to read and counts as naming none, which selects the
  // calling window instead of failing.
  auto label = json_args(call.payload) ? reader.optional_text("label")
                                       : Result<std::optional<std::string>>(std::nullopt);
  if (!label) return make_error(label.error());
  // The caller's own label is settled without the registry, so this case works even when
  // `call.app` is empty.
  if (!*label || **label == call.window->label()) return call.window;
  if (!call.app) return make_error("window not found");
  WindowHandle window = call.app->get_window(**label);
  if (!window) return make_error("window not found");
  return window;
}

// The native view and its toplevel, looked up on the main thread, where the carrier runs.
struct Native {
  WebKitWebView* view = nullptr;
  GtkWindow* toplevel = nullptr;
};
// The callback writes into a local that is read right afterwards, so it must have run by the time
// `with_webview` returns. The pointers are borrowed: no reference is taken, so use them within the
// current call and do not store them.
Result<Native> native_of(const WindowHandle& window) {
  Native native;
  auto ran = window->with_webview([&](WebKitWebView* view) {
    native.view = view;
    GtkWidget* top = view ? gtk_widget_get_toplevel(GTK_WIDGET(view)) : nullptr;
    // `gtk_widget_get_toplevel` gives the topmost ancestor even when that is not a window, as for
    // a view outside any window, hence the type check before the cast.
    if (top && GTK_IS_WINDOW(top)) native.toplevel = GTK_WINDOW(top);
  });
  if (!ran) return make_error(ran.error());
  if (!native.view || !native.toplevel) return make_error("window not found");
  return native;
}

// A logical 800 by 600 at scale 2 becomes 1600 by 1200.
json physical_size(int width, int height, int scale) {
  return {{"width", width * scale}, {"height", height * scale}};
}
json physical_position(int x, int y, int scale) { return {{"x", x * scale}, {"y", y * scale}}; }

// A toplevel that is not realized has no GdkWindow. It then reports no state flags, so the
// minimized and always-on-top queries answer false instead of failing.
GdkWindowState window_state(GtkWindow* window) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  return gdk ? gdk_window_get_state(gdk) : static_cast<GdkWindowState>(0);
}

json monitor_json(GdkMonitor* monitor) {
  if (!monitor) return nullptr;
  GdkRectangle geometry{}, work{};
  gdk_monitor_get_geometry(monitor, &geometry);
  gdk_monitor_get_workarea(monitor, &work);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  return {{"name", model ? json(model) : json(nullptr)},
          {"size", physical_size(geometry.width, geometry.height, scale)},
          {"position", physical_position(geometry.x, geometry.y, scale)},
          {"workArea",
           {{"size", physical_size(work.width, work.height, scale)},
            {"position", physical_position(work.x, work.y, scale)}}},
          {"scaleFactor", scale}};
}

// An empty optional means the command is unknown here, which differs from a known command that
// failed. The queries before the native lookup go through the window handle or the application;
// those after it can assume a view and a toplevel.
std::optional<Result<json>> window_query(std::string_view command, const WindowHandle& window,
                                         const FrameworkCall& call) {
  if (command == "get_all_windows") {
    json labels = json::array();
    if (call.app) {
      for (const WindowHandle& w : call.app->windows()) labels.push_back(w->label());
    }
    return Result<json>(std::move(labels));
  }
  if (command == "title") {
    auto title = window->title();
    if (!title) return Result<json>(make_error(title.error()));
    return Result<json>(json(*title));
  }
  if (command == "is_maximized" || command == "is_fullscreen") {
    auto value = command == "is_maximized" ? window->is_maximized() : window->is_fullscreen();
    if (!value) return Result<json>(make_error(value.error()));
    return Result<json>(json(*value));
  }

  auto native = native_of(window);
  if (!native) return Result<json>(make_error(native.error()));
  GtkWindow* top = native->toplevel;
  GtkWidget* widget = GTK_WIDGET(top);
  int scale = gtk_widget_get_scale_factor(widget);
  GdkWindowState state = window_state(top);

  // GTK's gboolean is an int; without the conversion to bool the page would get 1 or 0 instead of
  // true or false.
  if (command == "is_visible") return Result<json>(json(bool(gtk_widget_get_visible(widget))));
  if (command == "is_focused") return Result<json>(json(bool(gtk_window_is_active(top))));
  if (command == "is_decorated") return Result<json>(json(bool(gtk_window_get_decorated(top))));
  // One GTK flag answers both queries, in line with the maximize toggle below, which leaves a
  // non-resizable window alone.
  if (command == "is_resizable" || command == "is_maximizable") {
    return Result<json>(json(bool(gtk_window_get_resizable(top))));
  }
  if (command == "is_minimizable") return Result<json>(json(true));
  if (command == "is_closable") return Result<json>(json(bool(gtk_window_get_deletable(top))));
  if (command == "is_enabled") return Result<json>(json(bool(gtk_widget_get_sensitive(widget))));
  if (command == "is_minimized")
    return Result<json>(json(bool(state & GDK_WINDOW_STATE_ICONIFIED)));
  if (command == "is_always_on_top")
    return Result<json>(json(bool(state & GDK_WINDOW_STATE_ABOVE)));
  if (command == "scale_factor") return Result<json>(json(static_cast<double>(scale)));
  if (command == "inner_size") {
    GtkAllocation alloc{};
    gtk_widget_get_allocation(widget, &alloc);
    return Result<json>(physical_size(alloc.width, alloc.height, scale));
  }
  GdkWindow* gdk = gtk_widget_get_window(widget);
  if (command == "outer_size" || command == "outer_position") {
    GdkRectangle frame{};
    // Frame extents include the window manager's decoration, which the allocation used for the
    // inner size does not. Without a GdkWindow the rectangle stays zeroed, so the answer is zeros,
    // not an error.
    if (gdk) gdk_window_get_frame_extents(gdk, &frame);
    return Result<json>(command == "outer_size" ? physical_size(frame.width, frame.height, scale)
                                                : physical_position(frame.x, frame.y, scale));
  }
  if (command == "inner_position") {
    int x = 0, y = 0;
    if (gdk) gdk_window_get_origin(gdk, &x, &y);
    return Result<json>(physical_position(x, y, scale));
  }
  if (command == "current_monitor") {
    GdkDisplay* display = gtk_widget_get_display(widget);
    // With no GdkWindow there is no monitor to look up, and the page gets null.
    GdkMonitor* monitor = gdk ? gdk_display_get_monitor_at_window(display, gdk) : nullptr;
    return Result<json>(monitor_json(monitor));
  }
  if (command == "primary_monitor") {
    return Result<json>(
        monitor_json(gdk_display_get_primary_monitor(gtk_widget_get_display(widget))));
  }
  if (command == "available_monitors") {
    GdkDisplay* display = gtk_widget_get_display(widget);
    json list = json::array();
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
      list.push_back(monitor_json(gdk_display_get_monitor(display, i)));
    }
    return Result<json>(std::move(list));
  }
  if (command == "theme") {
    // Must be a gboolean, not a bool: `g_object_get` writes a whole int through the pointer.
    gboolean dark = FALSE;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
    return Result<json>(json(dark ? "dark" : "light"));
  }
  if (command == "internal_toggle_maximize") {
    // Refusing to toggle is a success with null, so the page cannot tell it from a toggle that
    // took place.
    if (!gtk_window_get_resizable(top)) return Result<json>(json(nullptr));
    auto maximized = window->is_maximized();
    if (!maximized) return Result<json>(make_error(maximized.error()));
    auto done = *maximized ? window->unmaximize() : window->maximize();
    if (!done) return Result<json>(make_error(done.error()));
    return Result<json>(json(nullptr));
  }
  return std::nullopt;
}

std::optional<Result<json>> webview_query(std::string_view command, const WindowHandle& window,
                                          const FrameworkCall& call) {
  if (command == "get_all_webviews") {
    json list = json::array();
    if (call.app) {
      for (const WindowHandle& w : call.app->windows()) {
        // Each window is listed as one webview that shares its label, so the two fields are equal.
        list.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
      }
    }
    return Result<json>(std::move(list));
  }
  // Unknown names are turned away before the native lookup, so they come back as unhandled even
  // when the window has no native view.
  if (command != "webview_size" && command != "webview_position") return std::nullopt;
  auto native = native_of(window);
  if (!native) return Result<json>(make_error(native.error()));
  GtkWidget* view = GTK_WIDGET(native->view);
  int scale = gtk_widget_get_scale_factor(view);
  if (command == "webview_size") {
    GtkAllocation alloc{};
    gtk_widget_get_allocation(view, &alloc);
    return Result<json>(physical_size(alloc.width, alloc.height, scale));
  }
  int x = 0, y = 0;
  // Maps the view's top-left corner into the toplevel, so the position is relative to the window,
  // not the screen. A view 30 logical pixels down at scale 2 answers y = 60.
  gtk_widget_translate_coordinates(view, GTK_WIDGET(native->toplevel), 0, 0, &x, &y);
  return Result<json>(physical_position(x, y, scale));
}

Error arg_error(std::string_view command, std::string_view key, const std::string& reason) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(reason);
  return make_error(std::move(text));
}

// "event": the name every event command carries, checked against the framework's rule.
Result<std::string> event_name(std::string_view command, const json* args) {
  auto name = ::orvel::ipc::ArgReader(command, args).text("event");
  if (!name) return make_error(name.error());
  if (!is_valid_event_name(*name)) return arg_error(command, "event", kInvalidEventNameText);
  return std::move(*name);
}

std::optional<Result<json>> event_command(std::string_view command, const FrameworkCall& call) {
  const json* args = json_args(call.payload);
  // A missing key and an explicit null both come back as null, so the checks below report either
  // one as missing.
  auto field = [&](const char* key) -> json {
    if (!args || !args->is_object()) return nullptr;
    auto it = args->find(key);
    return it == args->end() ? json(nullptr) : *it;
  };
  if (command == "listen") {
    auto name = event_name(command, args);
    if (!name) return Result<json>(make_error(name.error()));
    json handler = field("handler");
    // Parsed JSON holds 7 as unsigned, -7 as signed and 7.0 as floating point, so only the first
    // passes.
    if (!handler.is_number_unsigned()) {
      return Result<json>(arg_error(command, "handler",
                                    handler.is_null()
                                        ? "command listen missing required key handler"
                                        : ::orvel::ipc::invalid_type(handler, "u32")));
    }
    // The answer is the number the page sent; this function records no listener.
    return Result<json>(handler);
  }
  if (command == "unlisten") {
    auto name = event_name(command, args);
    if (!name) return Result<json>(make_error(name.error()));
    return Result<json>(json(nullptr));
  }
  if (command == "emit" || command == "emit_to") {
    auto name = event_name(command, args);
    if (!name) return Result<json>(make_error(name.error()));
    // Stays empty for `emit` and for an `emit_to` whose target has kind "Any", so both make the
    // same call below.
    std::optional<std::string> target;
    if (command == "emit_to") {
      json t = field("target");
      if (t.is_string()) {
        // A text label is tested before the kind, so {"kind": "Any", "label": "main"} goes to
        // "main" alone.
        target = t.get<std::string>();
      } else if (t.is_object() && t.contains("label") && t["label"].is_string()) {
        target = t["label"].get<std::string>();
      } else if (!(t.is_object() && t.value("kind", "") == "Any")) {
        return Result<json>(arg_error(command, "target",
                                      t.is_null()
                                          ? "command emit_to missing required key target"
                                          : ::orvel::ipc::invalid_type(t, "an event target")));
      }
    }
    // A missing payload is sent as null, not refused.
    auto sent = call.emit(*name, field("payload"), target);
    if (!sent) return Result<json>(make_error(sent.error()));
    return Result<json>(json(nullptr));
  }
  return std::nullopt;
}

}  // namespace

// `answer` is used only when the outcome is `kAnswered`; with the other two it is left untouched.
// A group that exists but is not offered looks the same to the caller as one that does not exist.
GroupOutcome run_framework_command(const FrameworkCall& call, Answer& answer) {
  const FrameworkCommandGroup* group = find_framework_group(call.group);
  if (group == nullptr || !group->offered) return GroupOutcome::kNoSuchGroup;
  if (!answers_framework_command(call.group, call.command)) return GroupOutcome::kNotHandled;

  std::optional<Result<json>> result;
  const json* args = json_args(call.payload);
  if (call.group == "path") {
    // Read once, at the first path command, and kept for the life of the process, so a later
    // change of directory does not alter path results.
    static const std::string cwd = [] {
      GCharPtr dir(g_get_current_dir());
      return std::string(dir ? dir.get() : "/");
    }();
    result = run_path_command(call.command, args, call.context.identity, process_env(), cwd);
  } else if (call.group == "app") {
    result = run_app_command(call.command, call.context.identity);
  } else if (call.group == "event") {
    result = event_command(call.command, call);
  } else if (call.group == "window" || call.group == "webview") {
    auto window = target_window(call, call.command);
    if (!window) {
      // A window that cannot be found counts as an answer: the page's call is rejected with the
      // error and the outcome is still `kAnswered`.
      result = Result<json>(make_error(window.error()));
    } else if (call.group == "window") {
      result = window_query(call.command, *window, call);
    } else {
      result = webview_query(call.command, *window, call);
    }
  }
  // A command the table marks answered that no branch above knows: the framework's own fault,
  // answered as any unknown command rather than left waiting.
  if (!result) return GroupOutcome::kNotHandled;
  answer_with(answer, std::move(*result));
  return GroupOutcome::kAnswered;
}

}  // namespace orvel::framework::ipc
