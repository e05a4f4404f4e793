// A small application on the framework that checks one scenario against a real X server with a
// window manager, then ends with its verdict as the exit status (see run_in_x.sh). Checks run on a
// thread of their own, the way the shell's commands and watchers use the framework; the X server
// is read through a separate Xlib connection, as another client would see the windows.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <brotli/encode.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/glib/gobject_ptr.h"
#include "framework/gtk/app.h"
#include "framework/gtk/main_loop.h"

namespace {

using namespace std::chrono_literals;
using orvel::Result;
using orvel::framework::App;
using orvel::framework::AppUrl;
using orvel::framework::InitScript;
using orvel::framework::Size;
using orvel::framework::WindowBuilder;
using orvel::framework::WindowEvent;
using orvel::framework::WindowEventKind;
using orvel::framework::WindowHandle;
namespace main_loop = orvel::framework::main_loop;

// ---------------------------------------------------------------------------------------------
// Verdict

std::atomic<int> g_failures{0};

// Runs on the checking thread and, through closures and callbacks, on the main thread as well, so
// the failure count is atomic. A failure does not stop the scenario. It only raises the count that
// later decides the exit status.
void check(bool ok, const std::string& what) {
  if (ok) {
    std::printf("ok: %s\n", what.c_str());
  } else {
    ++g_failures;
    std::printf("FAILED: %s\n", what.c_str());
  }
  // Flushed after each verdict because stdout is fully buffered when it goes to a pipe or a file,
  // and the last verdicts would be lost if the process ended abruptly.
  std::fflush(stdout);
}

// For checks made many times over: only a failure is reported.
void check_quietly(bool ok, const std::string& what) {
  // A failure goes through check(), so it is both printed and counted. A condition that fails ten
  // times gives ten lines and adds ten to the count.
  if (!ok) check(false, what);
}

// Unwraps a result and records a verdict in one step. The error text is read only when the result
// failed.
template <class T>
T expect_ok(Result<T> result, const std::string& what) {
  check(result.ok(), what + (result.ok() ? "" : " (" + result.error() + ")"));
  // After a failure the caller gets a default-constructed value, so T needs a default constructor.
  // A window handle comes back null, which is why the scenarios test it before going on.
  if (!result.ok()) return T{};
  return std::move(result).value();
}

void expect_ok(Result<void> result, const std::string& what) {
  check(result.ok(), what + (result.ok() ? "" : " (" + result.error() + ")"));
}

// Polls every 25 ms until the condition holds. The limit is checked only between polls, so a
// condition that blocks, such as one running a script in the page, can stretch the wait beyond it.
bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds limit = 8s) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(25ms);
  }
  // One last look after the deadline, so that a condition that became true during the final sleep
  // still counts, and a limit of zero still evaluates the condition once.
  return condition();
}

// ---------------------------------------------------------------------------------------------
// Content: the pages served under the app scheme, and the window icon.

std::string compress(const std::string& input) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(input.size()) + 16);
  // Goes in as the capacity of the buffer and comes back as the number of bytes written, which is
  // the length the returned string gets.
  std::size_t size = out.size();
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, input.size(),
                        reinterpret_cast<const std::uint8_t*>(input.data()), &size, out.data());
  return std::string(reinterpret_cast<const char*>(out.data()), size);
}

// The table is built on first use and never destroyed, so a detached thread that is still running
// while the process exits cannot meet a dead map. The keys are URL paths with their leading slash.
const std::map<std::string, std::string>& stored_pages() {
  static const auto* pages = new std::map<std::string, std::string>{
      {"/index.html",
       compress("<!doctype html><html><head><title>probe index</title>"
                "<script>window.__sawAtStart = typeof window.__probeTop;</script></head>"
                "<body><p id=\"body\">probe body</p><iframe src=\"frame.html\"></iframe></body>"
                "</html>")},
      {"/frame.html",
       compress("<!doctype html><html><head><title>probe frame</title></head><body>frame</body>"
                "</html>")},
      {"/beacon.html",
       compress("<!doctype html><html><head><title>probe beacon</title><script>"
                "parent.postMessage('beacon-loaded', '*');</script></head><body></body></html>")},
      {"/second.html",
       compress("<!doctype html><html><head><title>probe second</title></head><body>second</body>"
                "</html>")},
  };
  return *pages;
}

// A 32 x 32 straight-RGBA square with rounded, fully transparent corners; its colour depends on
// the position so that a swapped channel order or a mirrored picture shows.
std::uint8_t* icon_pixels() {
  // Static storage keeps the returned pointer valid for the whole run. Each call fills the buffer
  // again with the same bytes, so the icon scenario can compare against exactly what the context
  // was given.
  static std::uint8_t pixels[32 * 32 * 4];
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      std::uint8_t* p = pixels + (y * 32 + x) * 4;
      // Distance to the nearer of the two side edges: 0 for x = 0 and x = 31, 15 for x = 15 and x
      // = 16. The next line does the same for top and bottom.
      int dx = std::min(x, 31 - x);
      int dy = std::min(y, 31 - y);
      // Cuts six pixels from each corner. At the top left these are (0,0), (1,0), (2,0), (0,1),
      // (1,1) and (0,2), while (2,1) sums to 3 and stays opaque.
      bool corner = dx + dy < 3;
      // The largest value is 31 * 8 = 248, so the colour ramp fits a byte without wrapping and
      // each column has its own red value. Green does the same for the rows.
      p[0] = static_cast<std::uint8_t>(x * 8);
      p[1] = static_cast<std::uint8_t>(y * 8);
      p[2] = 0x90;
      p[3] = corner ? 0 : 0xff;
    }
  }
  return pixels;
}

orvel::framework::AppContext make_context() {
  orvel::framework::AppContext context;
  context.identity.product_name = "framework-probe";
  context.identity.package_name = "framework_probe";
  context.identity.version = "1.0.2";
  for (const auto& [key, stored] : stored_pages()) context.assets.entries.push_back({key, stored});
  context.default_window_icon = orvel::framework::IconImage{icon_pixels(), 32, 32};
  return context;
}

// ---------------------------------------------------------------------------------------------
// The X server as another client sees it.

class XView {
 public:
  // Opens the display named by the environment. The pointer is null when that fails, and the other
  // methods use it unchecked, so ok() must be asked first. One object belongs to the one thread
  // that created it.
  XView() : display_(XOpenDisplay(nullptr)) {}
  ~XView() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  bool ok() const { return display_ != nullptr; }

  // Reads a property made of 32-bit items. The result is empty when the property is absent or has
  // another item size, so callers must check the size before they index.
  std::vector<long> cardinals(Window window, const char* property) {
    std::vector<long> values;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XSync(display_, False);
    // The length argument counts 32-bit units, so up to 4 MiB are read in one request. For a
    // property that does not exist the call still succeeds but leaves data null, hence the second
    // test.
    if (XGetWindowProperty(display_, window, atom(property), 0, 1 << 20, False, AnyPropertyType,
                           &type, &format, &count, &after, &data) == Success &&
        data != nullptr) {
      if (format == 32) {
        // Xlib hands out 32-bit items as an array of C long, also where a long has 64 bits.
        // Reading them as 32-bit integers would give every second value wrong on such a platform.
        const long* longs = reinterpret_cast<const long*>(data);
        values.assign(longs, longs + count);
      }
      XFree(data);
    }
    return values;
  }

  // Turns the state atoms into their names, so that callers can look for a state by text. A window
  // without the property gives an empty set, the same as a window with no state set.
  std::set<std::string> state(Window window) {
    std::set<std::string> names;
    for (long value : cardinals(window, "_NET_WM_STATE")) {
      char* name = XGetAtomName(display_, static_cast<Atom>(value));
      if (name != nullptr) {
        names.insert(name);
        XFree(name);
      }
    }
    return names;
  }

  struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
  };
  // The client window's size and its position on the root window.
  Rect geometry(Window window) {
    Rect rect;
    XWindowAttributes attributes{};
    XSync(display_, False);
    // On failure the rectangle stays all zero, which matches none of the sizes the scenarios wait
    // for, so their polling simply goes on.
    if (XGetWindowAttributes(display_, window, &attributes) == 0) return rect;
    // The x and y among the attributes are relative to the parent, and that is usually the window
    // manager's frame. Translating the client's own (0,0) to the root window gives the real screen
    // position.
    Window child = 0;
    XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &rect.x, &rect.y,
                          &child);
    rect.width = attributes.width;
    rect.height = attributes.height;
    return rect;
  }
  bool viewable(Window window) {
    XWindowAttributes attributes{};
    XSync(display_, False);
    // IsViewable requires the window and its ancestors to be mapped, so the window also counts as
    // hidden when only the frame around it has been unmapped.
    return XGetWindowAttributes(display_, window, &attributes) != 0 &&
           attributes.map_state == IsViewable;
  }
  Rect workarea() {
    // The property holds x, y, width and height for each desktop in turn. Only the first four
    // values are used, that is, the first desktop. Without them the rectangle is empty.
    auto values = cardinals(DefaultRootWindow(display_), "_NET_WORKAREA");
    if (values.size() < 4) return {};
    return Rect{static_cast<int>(values[0]), static_cast<int>(values[1]),
                static_cast<int>(values[2]), static_cast<int>(values[3])};
  }
  // left, right, top, bottom
  std::vector<long> frame_extents(Window window) { return cardinals(window, "_NET_FRAME_EXTENTS"); }
  Window active_window() {
    auto values = cardinals(DefaultRootWindow(display_), "_NET_ACTIVE_WINDOW");
    // 0 is no valid window id, so a missing property never compares equal to a real window.
    return values.empty() ? 0 : static_cast<Window>(values[0]);
  }

  // What the window manager sends when the user clicks the close button.
  void request_close(Window window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom("WM_PROTOCOLS");
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(atom("WM_DELETE_WINDOW"));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window, here GTK, and so it takes the same path as a real click on the close button.
    XSendEvent(display_, window, False, NoEventMask, &event);
    // Nothing need follow on this connection that would push the request out, so without the flush
    // it could sit in Xlib's output buffer.
    XFlush(display_);
  }

 private:
  // The False argument creates the atom when no client has used the name yet, so an unknown
  // property reads as absent instead of causing an error for atom 0.
  Atom atom(const char* name) { return XInternAtom(display_, name, False); }
  Display* display_;
};

// The X id of a window's toplevel, once GTK has realised it.
Window xid_of(const WindowHandle& window) {
  // Filled in by the closure through a reference. It stays 0 if the window is not realised within
  // the default limit, and the checks that use it then fail.
  Window xid = 0;
  wait_until([&] {
    auto done = window->with_webview([&](WebKitWebView* view) {
      GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
      GdkWindow* gdk_window = gtk_widget_get_window(toplevel);
      // A widget has no GdkWindow before it is realised. The type test matters too, since asking a
      // window of another GDK backend for an X id would be invalid.
      if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
        xid = gdk_x11_window_get_xid(gdk_window);
      }
    });
    return done.ok() && xid != 0;
  });
  return xid;
}

// Runs a script in the window's main frame and gives its value as JSON text.
Result<std::string> eval_js(const WindowHandle& window, const std::string& script) {
  using Completion = main_loop::Completion<std::string>;
  // Must be called from a worker, since wait_async refuses to wait on the main thread. The start
  // closure runs on the main thread, and the completion it gets carries the answer back to the
  // waiting caller.
  return main_loop::wait_async<std::string>([window, script](Completion finish) {
    // The C callback can carry only a pointer, so a copy of the completion goes onto the heap. It
    // has one owner at a time: the callback once the evaluation has started, or the error branch
    // below.
    auto* pending = new Completion(finish);
    auto started = window->with_webview([&](WebKitWebView* view) {
      webkit_web_view_evaluate_javascript(
          view, script.c_str(), -1, nullptr, nullptr, nullptr,
          [](GObject* source, GAsyncResult* result, gpointer data) {
            // Takes ownership first, so that the completion is freed on both ways out of the
            // callback.
            std::unique_ptr<Completion> done(static_cast<Completion*>(data));
            orvel::GErrorOut error;
            auto value = orvel::GRef<JSCValue>::adopt(webkit_web_view_evaluate_javascript_finish(
                WEBKIT_WEB_VIEW(source), result, error.out()));
            // There is no value when the script threw or could not be run. The text of the GLib
            // error is passed on if there is one.
            if (!value) {
              (*done)(orvel::make_error(error ? error->message : "no value"));
              return;
            }
            // The JSON form of undefined is a null pointer, which becomes the text undefined
            // below. Other values keep their JSON spelling, so a string arrives with its quotes
            // and the expected texts in the scenarios include them.
            orvel::GCharPtr json(jsc_value_to_json(value.get(), 0));
            (*done)(std::string(json ? json.get() : "undefined"));
          },
          pending);
    });
    // The view could not be reached, so no callback will ever run: the heap copy is freed here and
    // the waiting caller is answered with the reason.
    if (!started.ok()) {
      delete pending;
      finish(orvel::make_error(started.error()));
    }
  });
}

// Waits for both the load state and the title, because right after a navigation the old page still
// reports complete. The title is put between JSON quotes as it stands, so it must not need
// escaping.
bool page_ready(const WindowHandle& window, const std::string& title_json) {
  return wait_until([&] {
    auto state = eval_js(window, "document.readyState + '|' + document.title");
    return state.ok() && state.value() == "\"complete|" + title_json + "\"";
  });
}

// ---------------------------------------------------------------------------------------------
// Scenarios

WindowBuilder main_window(bool maximized) {
  // The base for most windows here. Scenarios rely on its numbers: 1280x800 is the size expected
  // after unmaximizing, and 480x360 is the limit that too small requests must stop at.
  WindowBuilder builder;
  builder.label = "main";
  builder.url = AppUrl{"index.html"};
  builder.title = "Probe";
  builder.inner_size = Size{1280, 800};
  builder.min_inner_size = Size{480, 360};
  builder.maximized = maximized;
  builder.visible = true;
  return builder;
}

// The bounds are inclusive: with the default slack 1918 is near 1920, and 1917 is not.
bool near(int a, int b, int slack = 2) { return std::abs(a - b) <= slack; }

// The window manager acts on its own time, so the state and the size are both polled. The state
// comes first, then the geometry, then the framework's own view of it.
void check_maximized(XView& x, const WindowHandle& window, Window xid) {
  bool state_ok = wait_until([&] {
    auto state = x.state(xid);
    return state.count("_NET_WM_STATE_MAXIMIZED_VERT") &&
           state.count("_NET_WM_STATE_MAXIMIZED_HORZ");
  });
  check(state_ok, "_NET_WM_STATE holds MAXIMIZED_VERT and MAXIMIZED_HORZ");
  auto area = x.workarea();
  bool size_ok = wait_until([&] {
    auto frame = x.frame_extents(xid);
    auto rect = x.geometry(xid);
    // Until the window manager has published the frame extents the vector is empty, and indexing
    // it would read out of bounds.
    if (frame.size() != 4) return false;
    // The extents come as left, right, top, bottom. In a 1920x1080 work area with a frame of 1, 1,
    // 24, 1, the client area must be about 1918x1055.
    return near(rect.width + static_cast<int>(frame[0] + frame[1]), area.width) &&
           near(rect.height + static_cast<int>(frame[2] + frame[3]), area.height);
  });
  // Read once more only for the message, so that a failure shows the size at which the window
  // ended up.
  auto rect = x.geometry(xid);
  check(size_ok, "the maximized window with its frame fills the work area " +
                     std::to_string(area.width) + "x" + std::to_string(area.height) + " (client " +
                     std::to_string(rect.width) + "x" + std::to_string(rect.height) + ")");
  check(window->is_maximized().ok() && window->is_maximized().value(), "is_maximized() is true");
}

void scenario_maximized(const std::shared_ptr<App>& app, XView& x) {
  auto window = expect_ok(app->build_window(main_window(true)), "build the main window");
  if (!window) return;
  check_maximized(x, window, xid_of(window));
}

// The window is never shown at its normal size before it is maximized, so the 1280x800 it must
// return to can only come from the builder.
void scenario_restored_size(const std::shared_ptr<App>& app, XView& x) {
  auto window = expect_ok(app->build_window(main_window(true)), "build the main window");
  if (!window) return;
  Window xid = xid_of(window);
  check_maximized(x, window, xid);
  expect_ok(window->unmaximize(), "unmaximize");
  bool restored = wait_until([&] {
    auto rect = x.geometry(xid);
    // The size alone would not prove the restore, as a maximized client area could happen to
    // measure the same. The maximized state must be gone as well.
    return !x.state(xid).count("_NET_WM_STATE_MAXIMIZED_VERT") && rect.width == 1280 &&
           rect.height == 800;
  });
  auto rect = x.geometry(xid);
  check(restored, "restored, the client area is 1280x800 (got " + std::to_string(rect.width) + "x" +
                      std::to_string(rect.height) + ")");
  // The framework's own answer is checked apart from the X geometry, since the two come by
  // different routes and could disagree.
  auto size = expect_ok(window->inner_size(), "inner_size()");
  check(size.width == 1280 && size.height == 800, "inner_size() gives 1280x800");
}

void scenario_min_size(const std::shared_ptr<App>& app, XView& x) {
  auto window = expect_ok(app->build_window(main_window(false)), "build the main window");
  if (!window) return;
  Window xid = xid_of(window);
  // Lets the window reach its initial size first, so that the resize below is not mixed up with
  // the first layout. The outcome is not checked here; later checks would show a problem.
  wait_until([&] { return x.geometry(xid).width == 1280; });

  // The user's side: a resize request through the window manager, as a drag would make.
  std::string command = "xdotool windowsize " + std::to_string(xid) + " 200 150";
  // Needs xdotool on the path. A status other than 0 means that the request was not made, and then
  // the check of the limit below tests nothing.
  check(std::system(command.c_str()) == 0, "xdotool windowsize ran");
  bool clamped = wait_until([&] {
    auto rect = x.geometry(xid);
    return rect.width == 480 && rect.height == 360;
  });
  auto rect = x.geometry(xid);
  check(clamped, "a resize to 200x150 stops at 480x360 (got " + std::to_string(rect.width) + "x" +
                     std::to_string(rect.height) + ")");

  // The program's side.
  expect_ok(window->set_size(Size{900, 700}), "set_size(900, 700)");
  // Growing first is essential. The window already measures 480x360 from the step above, so
  // without this step the last check would pass even if set_size did nothing.
  wait_until([&] { return x.geometry(xid).width == 900; });
  expect_ok(window->set_size(Size{100, 100}), "set_size(100, 100)");
  clamped = wait_until([&] {
    auto r = x.geometry(xid);
    return r.width == 480 && r.height == 360;
  });
  rect = x.geometry(xid);
  check(clamped, "set_size(100, 100) stops at 480x360 (got " + std::to_string(rect.width) + "x" +
                     std::to_string(rect.height) + ")");
}

void scenario_icon(const std::shared_ptr<App>& app, XView& x) {
  auto window = expect_ok(app->build_window(main_window(false)), "build the main window");
  if (!window) return;
  Window xid = xid_of(window);
  std::vector<long> icon;
  wait_until([&] {
    icon = x.cardinals(xid, "_NET_WM_ICON");
    // Two leading longs for width and height, then 32 * 32 pixels, make 1026 values. More may
    // follow when the property holds several sizes.
    return icon.size() >= 2 + 32 * 32;
  });
  check(icon.size() >= 2 + 32 * 32 && icon[0] == 32 && icon[1] == 32,
        "_NET_WM_ICON starts with a 32x32 picture");
  // The size was only reported by the check above, not enforced, and the pixel lookups below index
  // without a bounds test.
  if (icon.size() < 2 + 32 * 32) return;
  auto argb = [&](int px, int py) {
    // Pixel (0,1) is at index 2 + 32 = 34. The mask drops the upper half of a 64-bit long, where
    // an opaque pixel, whose top bit is set, may have been sign-extended.
    return static_cast<unsigned long>(icon[2 + py * 32 + px]) & 0xffffffffUL;
  };
  bool corners_clear = true;
  // The four outermost corners plus the two direct neighbours of the top left one, all within the
  // cut of dx + dy < 3.
  for (auto [px, py] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}, {1, 0}, {0, 1}}) {
    corners_clear = corners_clear && (argb(px, py) >> 24) == 0;
  }
  check(corners_clear, "the icon's corner pixels are fully transparent");
  const std::uint8_t* rgba = icon_pixels();
  bool same = true;
  for (int py = 0; py < 32; ++py) {
    for (int px = 0; px < 32; ++px) {
      const std::uint8_t* p = rgba + (py * 32 + px) * 4;
      // The colour of a fully transparent pixel is invisible and need not survive conversion, so
      // only opaque pixels are compared.
      if (p[3] != 0xff) continue;
      // Builds the ARGB value from the RGBA bytes. Pixel (5,10) has red 40, green 80 and blue
      // 0x90, which gives 0xff285090; swapped channels or a mirrored picture would give another
      // number.
      unsigned long expected = 0xff000000UL | (static_cast<unsigned long>(p[0]) << 16) |
                               (static_cast<unsigned long>(p[1]) << 8) | p[2];
      same = same && argb(px, py) == expected;
    }
  }
  check(same, "every opaque icon pixel matches the context's RGBA picture");
}

void scenario_embedded_page(const std::shared_ptr<App>& app, XView&) {
  auto window = expect_ok(app->build_window(main_window(false)), "build the main window");
  if (!window) return;
  check(page_ready(window, "probe index"), "index.html loads with its title");
  check(expect_ok(window->url(), "url()") == "shell://localhost/index.html",
        "url() is shell://localhost/index.html");
  // Joins five facts into one string, so that a single comparison covers them and a failure prints
  // them together.
  auto facts = eval_js(window,
                       "[document.contentType, document.characterSet, window.isSecureContext, "
                       "document.getElementById('body').textContent, location.origin].join('|')");
  check(facts.ok() && facts.value() == "\"text/html|UTF-8|true|probe body|shell://localhost\"",
        "served as UTF-8 text/html in a secure context (got " +
            (facts.ok() ? facts.value() : facts.error()) + ")");
  // A path that is not in the table.
  expect_ok(window->navigate("shell://localhost/missing.html"), "navigate to a missing page");
  // Polls because the old page may still answer at first. Its text does not match, and a script
  // error while the document has no body counts as not yet.
  bool missing = wait_until([&] {
    auto text = eval_js(window, "document.readyState + '|' + document.body.textContent");
    return text.ok() && text.value() == "\"complete|not found\"";
  });
  check(missing, "a path outside the table is answered as not found");

  // A web page cannot frame the shell's content: the framed page would announce itself to its
  // parent, and no announcement comes.
  expect_ok(window->with_webview([](WebKitWebView* view) {
    // The last argument is the base address. It gives the document a web origin without fetching
    // anything from that host, and the origin is what this half of the check depends on.
    webkit_web_view_load_html(view,
                              "<!doctype html><title>web page</title><script>"
                              "window.__beacon = 'none';"
                              "addEventListener('message', e => { window.__beacon = e.data; });"
                              "</script><iframe src=\"shell://localhost/beacon.html\"></iframe>",
                              "https://app.orvel.test/");
  }),
            "load a web page that frames shell://localhost/beacon.html");
  check(page_ready(window, "web page"), "the web page loads");
  // That nothing arrives cannot be polled for, so the page gets a fixed time in which a message
  // would have shown up. The value must still be the initial one afterwards.
  std::this_thread::sleep_for(1500ms);
  auto framed = eval_js(window, "window.__beacon");
  check(
      framed.ok() && framed.value() == "\"none\"",
      "the framed page did not load (got " + (framed.ok() ? framed.value() : framed.error()) + ")");

  // The same page framed by the shell's own content does load: the check above is not vacuous.
  expect_ok(window->with_webview([](WebKitWebView* view) {
    // Same markup as above apart from the title. What matters is the base address, which now lies
    // under the shell's own scheme.
    webkit_web_view_load_html(view,
                              "<!doctype html><title>own page</title><script>"
                              "window.__beacon = 'none';"
                              "addEventListener('message', e => { window.__beacon = e.data; });"
                              "</script><iframe src=\"shell://localhost/beacon.html\"></iframe>",
                              "shell://localhost/own.html");
  }),
            "load an own page that frames beacon.html");
  check(page_ready(window, "own page"), "the own page loads");
  check(wait_until([&] {
          auto beacon = eval_js(window, "window.__beacon");
          return beacon.ok() && beacon.value() == "\"beacon-loaded\"";
        }),
        "framed by an own page, beacon.html loads");
}

void scenario_init_scripts(const std::shared_ptr<App>& app, XView&) {
  // The flag in each script decides where it runs: true limits it to the main frame, false puts it
  // into child frames too.
  WindowBuilder builder = main_window(false);
  // The first script counts its runs instead of setting a flag, so running twice in one page would
  // show as 2. The second notes which kind of frame it found itself in.
  builder.init_scripts = {
      InitScript{"window.__probeTop = (window.__probeTop || 0) + 1;", true},
      InitScript{"window.__probeAll = 'yes:' + (window === window.top ? 'top' : 'child');", false},
  };
  auto window = expect_ok(app->build_window(builder), "build the main window");
  if (!window) return;
  check(page_ready(window, "probe index"), "index.html loads");
  // The child has its own load, which the readiness of the main page's title does not describe. It
  // shares the parent's origin, so its document can be read from here.
  bool frame_loaded = wait_until([&] {
    auto state = eval_js(window, "frames[0].document.readyState");
    return state.ok() && state.value() == "\"complete\"";
  });
  check(frame_loaded, "the child frame loads");
  // The page's own head script stored the type of the counter. It is number only if the init
  // script had run by then, and undefined otherwise.
  auto top = eval_js(window, "[window.__probeTop, window.__sawAtStart, window.__probeAll]");
  check(top.ok() && top.value() == "[1,\"number\",\"yes:top\"]",
        "main frame: the main-frame script ran once before the page's own script, the all-frames "
        "script ran (got " +
            (top.ok() ? top.value() : top.error()) + ")");
  // Uses typeof because an undefined array element turns into null in JSON, which could not be
  // told apart from a real null.
  auto child = eval_js(window, "[typeof frames[0].__probeTop, frames[0].__probeAll]");
  check(child.ok() && child.value() == "[\"undefined\",\"yes:child\"]",
        "child frame: only the all-frames script ran (got " +
            (child.ok() ? child.value() : child.error()) + ")");
  // Scripts run again for every new page of the main frame.
  expect_ok(window->navigate("shell://localhost/second.html"), "navigate to second.html");
  check(page_ready(window, "probe second"), "second.html loads");
  // A new document starts with a fresh window object, so the count begins again. 1 means that the
  // script ran here, and only once.
  auto again = eval_js(window, "window.__probeTop");
  check(again.ok() && again.value() == "1", "the main-frame script ran for the new page");
}

// Runs window operations either straight from the checking thread (a worker) or from inside a
// closure on the main thread, where the framework calls them directly.
template <class T>
struct ResultValue;
// Takes T out of Result<T>, as main_loop::call wants T itself as its template argument. The
// primary template has no definition, so op() with a closure that returns anything but a Result
// does not compile.
template <class T>
struct ResultValue<Result<T>> {
  using type = T;
};

// Set once in main() before any checking thread exists and only read after that, so it needs no
// lock.
bool g_ops_on_main = false;

// Lets one scenario test both call paths. The result is the same type either way, and the caller
// waits for it, so the closures may capture the caller's locals by reference.
template <class F>
auto op(F f) -> decltype(f()) {
  using R = decltype(f());
  if (!g_ops_on_main) return f();
  return main_loop::call<typename ResultValue<R>::type>(std::function<R()>([f]() -> R {
    check_quietly(orvel::framework::on_main_thread(), "the operation runs on the main thread");
    return f();
  }));
}

// Clears a window's browsing data with the completion form from inside a closure on the main
// thread, and checks that the answer comes later from the loop, never inside the call.
Result<void> clear_from_main(const WindowHandle& window) {
  // The three values are shared rather than local because the answer may still arrive after this
  // function has given up waiting and returned.
  auto answer = std::make_shared<std::promise<Result<void>>>();
  auto returned = std::make_shared<std::atomic<bool>>(false);
  auto answers = std::make_shared<std::atomic<int>>(0);
  auto started = main_loop::call<void>([&]() -> Result<void> {
    window->clear_all_browsing_data([answer, returned, answers](Result<void> result) {
      check_quietly(orvel::framework::on_main_thread(), "the clear answers on the main thread");
      // The flag is set only after the clearing call has returned. A callback made from inside
      // that call would find it false and be reported.
      check(returned->load(), "the clear answers after the call has returned to the loop");
      // Only the first answer fulfils the promise, since setting it a second time would throw from
      // inside a main loop callback.
      if (answers->fetch_add(1) == 0) answer->set_value(std::move(result));
    });
    returned->store(true);
    return {};
  });
  if (!started.ok()) return started;
  auto future = answer->get_future();
  // The wait takes place on the checking thread, which leaves the main loop free to deliver the
  // answer.
  if (future.wait_for(10s) != std::future_status::ready) {
    return orvel::make_error("no answer within 10 s");
  }
  return future.get();
}

// Registered under two names. As ops_worker the operations are called from this thread, as
// ops_main from closures on the main thread. The steps build on each other, so their order
// matters.
void scenario_ops(const std::shared_ptr<App>& app, XView& x) {
  // Keeps the application alive while the window under test is closed.
  auto keeper = expect_ok(app->build_window(main_window(false)), "build the main window");

  WindowBuilder builder;
  builder.label = "orvel-battle-1";
  builder.url = AppUrl{"index.html"};
  builder.title = "Ops";
  builder.inner_size = Size{800, 600};
  auto window = expect_ok(op([&] { return app->build_window(builder); }), "build a second window");
  if (!window) return;

  // The builder is unchanged, so the label is the conflict. The same builder is used again at the
  // end, when the label must be free.
  auto duplicate = op([&] { return app->build_window(builder); });
  check(!duplicate.ok() && duplicate.error().find("already exists") != std::string::npos,
        "a second window with the same label is refused (" +
            (duplicate.ok() ? std::string("built") : duplicate.error()) + ")");
  // Differs from the accepted builder only in its label, so a refusal can only come from there.
  WindowBuilder bad = builder;
  bad.label = "bad label";
  auto refused = op([&] { return app->build_window(bad); });
  check(!refused.ok() && refused.error().find("invalid") != std::string::npos,
        "a label with a blank is refused");
  check(app->get_window("orvel-battle-1") == window, "get_window finds the window by its label");
  // Also shows that the two refused builds left no window behind in the list.
  check(app->windows().size() == 2, "windows() lists both windows");

  // The listener fills the vector on the main thread while this thread reads it, hence the mutex.
  // Both are captured by reference, so the window has to be closed before this function returns.
  std::mutex events_mutex;
  std::vector<WindowEventKind> events;
  expect_ok(op([&] {
              return window->on_window_event([&](const WindowEvent& event) {
                check_quietly(orvel::framework::on_main_thread(),
                              "window events arrive on the main thread");
                std::lock_guard lock(events_mutex);
                events.push_back(event.kind);
              });
            }),
            "register a window-event listener");
  // Events are never removed, so this asks whether the kind has occurred at least once up to now,
  // not whether it was the latest.
  auto seen = [&](WindowEventKind kind) {
    std::lock_guard lock(events_mutex);
    return std::find(events.begin(), events.end(), kind) != events.end();
  };

  // Read once and used to the end, so hiding, showing and changing decorations must all keep the
  // same X window.
  Window xid = xid_of(window);
  check(page_ready(window, "probe index"), "the window loads index.html");
  check(expect_ok(op([&] { return window->url(); }), "url()") == "shell://localhost/index.html",
        "url() gives the page's address");
  check(expect_ok(op([&] { return window->title(); }), "title()") == "Ops", "title() is Ops");

  expect_ok(op([&] { return window->navigate("shell://localhost/second.html"); }), "navigate()");
  check(wait_until([&] {
          auto url = op([&] { return window->url(); });
          return url.ok() && url.value() == "shell://localhost/second.html";
        }),
        "after navigate(), url() gives the new address");
  check(page_ready(window, "probe second"), "second.html loads");
  auto bad_address = op([&] { return window->navigate("not an address"); });
  check(!bad_address.ok(), "navigate() refuses a text that is not an absolute address");

  std::string via_webview;
  expect_ok(op([&] {
              return window->with_webview([&](WebKitWebView* view) {
                check(orvel::framework::on_main_thread(), "with_webview runs on the main thread");
                via_webview = webkit_web_view_get_uri(view);
              });
            }),
            "with_webview()");
  // Read without waiting, which relies on with_webview returning only after its closure has run.
  check(via_webview == "shell://localhost/second.html", "with_webview sees the native view");

  expect_ok(op([&] { return window->set_size(Size{900, 650}); }), "set_size(900, 650)");
  check(wait_until([&] {
          auto rect = x.geometry(xid);
          return rect.width == 900 && rect.height == 650;
        }),
        "the window becomes 900x650");
  auto size = expect_ok(op([&] { return window->inner_size(); }), "inner_size()");
  check(size.width == 900 && size.height == 650, "inner_size() gives 900x650");

  expect_ok(op([&] { return window->center(); }), "center()");
  auto area = x.workarea();
  check(wait_until([&] {
          auto rect = x.geometry(xid);
          auto frame = x.frame_extents(xid);
          if (frame.size() != 4) return false;
          // Stepping back from the client's corner by the left and top extents gives the corner of
          // the frame. The window manager places the frame, so the frame is what must be centred.
          int outer_x = rect.x - static_cast<int>(frame[0]);
          int outer_w = rect.width + static_cast<int>(frame[0] + frame[1]);
          int outer_y = rect.y - static_cast<int>(frame[2]);
          int outer_h = rect.height + static_cast<int>(frame[2] + frame[3]);
          // Compares the margins on opposite sides. In a work area 1920 wide starting at 0, a
          // frame 902 wide at x = 509 leaves 509 on both sides. The slack of 3 absorbs rounding.
          return near(outer_x - area.x, area.x + area.width - (outer_x + outer_w), 3) &&
                 near(outer_y - area.y, area.y + area.height - (outer_y + outer_h), 3);
        }),
        "center() puts the window in the middle of the work area");

  expect_ok(op([&] { return window->maximize(); }), "maximize()");
  // Asks the framework and the X server in the same poll, so both must hold at one moment rather
  // than one after the other.
  check(wait_until([&] {
          auto maximized = op([&] { return window->is_maximized(); });
          return maximized.ok() && maximized.value() &&
                 x.state(xid).count("_NET_WM_STATE_MAXIMIZED_VERT");
        }),
        "after maximize(), is_maximized() and _NET_WM_STATE agree");
  expect_ok(op([&] { return window->unmaximize(); }), "unmaximize()");
  check(wait_until([&] {
          auto maximized = op([&] { return window->is_maximized(); });
          return maximized.ok() && !maximized.value();
        }),
        "after unmaximize(), is_maximized() is false");

  expect_ok(op([&] { return window->set_fullscreen(true); }), "set_fullscreen(true)");
  check(wait_until([&] {
          auto fullscreen = op([&] { return window->is_fullscreen(); });
          return fullscreen.ok() && fullscreen.value() &&
                 x.state(xid).count("_NET_WM_STATE_FULLSCREEN");
        }),
        "after set_fullscreen(true), is_fullscreen() and _NET_WM_STATE agree");
  expect_ok(op([&] { return window->set_fullscreen(false); }), "set_fullscreen(false)");
  check(wait_until([&] {
          auto fullscreen = op([&] { return window->is_fullscreen(); });
          return fullscreen.ok() && !fullscreen.value() &&
                 !x.state(xid).count("_NET_WM_STATE_FULLSCREEN");
        }),
        "after set_fullscreen(false), the window leaves fullscreen");

  expect_ok(op([&] { return window->set_decorations(false); }), "set_decorations(false)");
  check(wait_until([&] {
          auto frame = x.frame_extents(xid);
          // Index 2 is the top extent, where the title bar sits. The size test comes first because
          // the property may be missing for a moment while the window manager rebuilds the frame.
          return frame.size() == 4 && frame[2] == 0;
        }),
        "without decorations the frame has no title bar");
  expect_ok(op([&] { return window->set_decorations(true); }), "set_decorations(true)");
  check(wait_until([&] {
          auto frame = x.frame_extents(xid);
          return frame.size() == 4 && frame[2] > 0;
        }),
        "with decorations the title bar is back");

  expect_ok(op([&] { return window->hide(); }), "hide()");
  check(wait_until([&] { return !x.viewable(xid); }), "after hide() the window is not viewable");
  expect_ok(op([&] { return window->show(); }), "show()");
  check(wait_until([&] { return x.viewable(xid); }), "after show() the window is viewable");
  expect_ok(op([&] { return window->set_focus(); }), "set_focus()");
  check(wait_until([&] { return x.active_window() == xid; }),
        "after set_focus() the window is the active window");
  check(wait_until([&] { return seen(WindowEventKind::Focused); }), "a Focused event arrived");
  // Giving the focus to the other window takes it from the one under test, which is what should
  // produce the Unfocused event.
  expect_ok(op([&] { return keeper->set_focus(); }), "focus the other window");
  check(wait_until([&] { return seen(WindowEventKind::Unfocused); }), "an Unfocused event arrived");

  // Browsing data: storage written by the page is gone after the clear.
  auto stored =
      eval_js(window, "localStorage.setItem('probe', 'kept'); localStorage.getItem('probe')");
  check(stored.ok() && stored.value() == "\"kept\"",
        "the page can store data (" + (stored.ok() ? stored.value() : stored.error()) + ")");
  // On the main thread the blocking form must refuse, as waiting there would stop the very loop
  // that delivers the answer. The form with a callback then does the real clearing. A worker can
  // simply use the blocking form.
  if (g_ops_on_main) {
    auto waiting = op([&] { return window->clear_all_browsing_data(); });
    check(!waiting.ok() && waiting.error() == main_loop::kMainThreadWaitText,
          "on the main thread the waiting clear refuses instead of running a nested loop");
    expect_ok(clear_from_main(window), "clear_all_browsing_data(done) on the main thread");
  } else {
    expect_ok(window->clear_all_browsing_data(), "clear_all_browsing_data()");
  }
  // Loads a page of the same origin as the one that stored the value, so it would still see the
  // value had it survived the clear.
  expect_ok(op([&] { return window->navigate("shell://localhost/index.html"); }), "reload");
  check(page_ready(window, "probe index"), "index.html loads again");
  auto cleared = eval_js(window, "localStorage.getItem('probe')");
  check(cleared.ok() && cleared.value() == "null",
        "the stored data is gone (" + (cleared.ok() ? cleared.value() : cleared.error()) + ")");

  expect_ok(op([&] { return window->close(); }), "close()");
  // Not polled, on purpose: the event has to be delivered before close() returns, not some time
  // later.
  check(seen(WindowEventKind::Destroyed), "a Destroyed event arrived when close() returned");
  check(app->get_window("orvel-battle-1") == nullptr, "get_window no longer finds the window");
  // The handle is still held here after the native window is gone, so the call must fail with a
  // text instead of reaching for the destroyed view.
  auto after = op([&] { return window->url(); });
  check(!after.ok() && after.error() == "window \"orvel-battle-1\" is closed",
        "url() on the closed window fails with a clear text (" +
            (after.ok() ? std::string("answered") : after.error()) + ")");
  auto show_after = op([&] { return window->show(); });
  check(!show_after.ok(), "show() on the closed window fails");
  auto rebuilt = op([&] { return app->build_window(builder); });
  check(rebuilt.ok(), "the label is free again after the window closed");
}

void scenario_exit_code(const std::shared_ptr<App>& app, XView&) {
  auto window = expect_ok(app->build_window(main_window(false)), "build the main window");
  if (window) check(page_ready(window, "probe index"), "index.html loads");
  std::printf("asking for exit code 3 from a worker thread\n");
  std::fflush(stdout);
  // 3 is used by no other ending of this program, so seeing it as the process status proves that
  // the code given to exit() came through. Any failed check turns it into 1.
  app->exit(g_failures.load() == 0 ? 3 : 1);
}

void scenario_last_window_closed(const std::shared_ptr<App>& app, XView& x) {
  auto window = expect_ok(app->build_window(main_window(false)), "build the main window");
  if (!window) return;
  Window xid = xid_of(window);
  check(wait_until([&] { return x.viewable(xid); }), "the window is on screen");
  std::printf("closing the only window as the user would\n");
  std::fflush(stdout);
  x.request_close(xid);
  // The loop should end with 0 now; should it not, this thread reports the failure.
  std::this_thread::sleep_for(10s);
  check(false, "the application ended after its last window closed");
  app->exit(1);
}

// Answers of clears that are pending when the loop quits, read by main() once the loop has ended.
struct PendingAtQuit {
  // The callback writes main_answer under the mutex. The worker writes worker_answer before it
  // sets worker_done, so a reader that sees the flag set also sees the finished text.
  std::atomic<int> main_answers{0};
  std::mutex mutex;
  std::string main_answer;
  std::atomic<bool> worker_done{false};
  std::string worker_answer;
};
PendingAtQuit& pending_at_quit() {
  // Never destroyed, because the detached worker or a late callback may still write to it after
  // the scenario has returned.
  static auto* state = new PendingAtQuit();
  return *state;
}

void scenario_clear_pending(const std::shared_ptr<App>& app, XView&) {
  auto keeper = expect_ok(app->build_window(main_window(false)), "build the main window");
  WindowBuilder builder;
  builder.label = "orvel-battle-2";
  builder.url = AppUrl{"index.html"};
  auto doomed = expect_ok(app->build_window(builder), "build a second window");
  // The common ending in main() does not call exit() for this scenario, so it has to end the
  // application itself here.
  if (!keeper || !doomed) return app->exit(1);
  check(page_ready(doomed, "probe index") && page_ready(keeper, "probe index"), "both pages load");

  // The window closes in the same turn of the loop that started its clear.
  auto closed_answers = std::make_shared<std::atomic<int>>(0);
  // Both calls sit in one closure on the main thread, so the loop gets no turn between them and
  // the clear is still unanswered when its window closes.
  expect_ok(main_loop::call<void>([&]() -> Result<void> {
              doomed->clear_all_browsing_data([closed_answers](Result<void> result) {
                std::printf("clear of the closed window answered: %s\n",
                            result.ok() ? "ok" : result.error().c_str());
                closed_answers->fetch_add(1);
              });
              return doomed->close();
            }),
            "start a clear and close its window at once");
  check(wait_until([&] { return closed_answers->load() > 0; }),
        "the clear of a window closed meanwhile is answered");
  // Leaves time for a wrong second answer to arrive before the count is read.
  std::this_thread::sleep_for(300ms);
  check(closed_answers->load() == 1, "and answered once");
  auto after = doomed->clear_all_browsing_data();
  check(!after.ok() && after.error() == "window \"orvel-battle-2\" is closed",
        "a clear of the closed window fails with a clear text");

  // A worker waits in the blocking form, clearing over and over, while the loop quits with a clear
  // of its own pending.
  std::thread([keeper] {
    for (;;) {
      auto result = keeper->clear_all_browsing_data();
      if (!result.ok()) {
        pending_at_quit().worker_answer = result.error();
        break;
      }
    }
    pending_at_quit().worker_done = true;
  }).detach();
  std::this_thread::sleep_for(200ms);
  std::printf("quitting the loop with clears pending; %d failure(s) so far\n", g_failures.load());
  std::fflush(stdout);
  // Starting the clear and asking for the exit in one closure makes sure that the clear is still
  // pending when the loop is told to quit.
  auto quit = main_loop::call<void>([&]() -> Result<void> {
    keeper->clear_all_browsing_data([](Result<void> result) {
      std::lock_guard lock(pending_at_quit().mutex);
      pending_at_quit().main_answer = result.ok() ? "ok" : result.error();
      pending_at_quit().main_answers.fetch_add(1);
    });
    // The status is fixed at this point. Failures found later, when the pending answers are
    // judged, are added by verdict_clear_pending().
    app->exit(g_failures.load() == 0 ? 0 : 1);
    return {};
  });
  check(quit.ok(), "start the last clear and quit");
}

// After the loop of clear_pending has ended: every pending clear was answered once.
int verdict_clear_pending(int code) {
  // Runs on the main thread after the loop has ended, and returns the loop's own code only if no
  // check has failed, also counting those made here.
  auto& state = pending_at_quit();
  // Gives the worker up to 100 * 50 ms = 5 s to be released. A worker that is never released leads
  // to a failed check instead of a hang.
  for (int i = 0; i < 100 && !state.worker_done.load(); ++i) std::this_thread::sleep_for(50ms);
  check(state.worker_done.load(), "the worker waiting for a clear is released when the loop ends");
  check(state.worker_answer == main_loop::kLoopEndedText,
        "and it is told that the loop has ended (" + state.worker_answer + ")");
  std::lock_guard lock(state.mutex);
  check(state.main_answers.load() == 1, "the clear pending on the main thread is answered once");
  // Both answers are valid, since the clear may or may not finish before the loop is gone. Only
  // silence, a second answer or some other error is wrong.
  check(state.main_answer == "ok" || state.main_answer == main_loop::kLoopEndedText,
        "with its result or the end of the loop (" + state.main_answer + ")");
  std::printf("clear_pending: %d failure(s)\n", g_failures.load());
  return g_failures.load() == 0 ? code : 1;
}

using Scenario = void (*)(const std::shared_ptr<App>&, XView&);

const std::map<std::string, Scenario>& scenarios() {
  // The two ops entries share one function and differ only through g_ops_on_main. The names
  // setup_error and no_display are absent because main() handles them without a scenario function.
  static const std::map<std::string, Scenario> table{
      {"maximized", scenario_maximized},
      {"restored_size", scenario_restored_size},
      {"min_size", scenario_min_size},
      {"icon", scenario_icon},
      {"embedded_page", scenario_embedded_page},
      {"init_scripts", scenario_init_scripts},
      {"ops_worker", scenario_ops},
      {"ops_main", scenario_ops},
      {"exit_code", scenario_exit_code},
      {"last_window_closed", scenario_last_window_closed},
      {"clear_pending", scenario_clear_pending},
  };
  return table;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SCENARIO\n", argv[0]);
    return 64;
  }
  const std::string name = argv[1];
  // Must come before the application is built, as the checking thread started by the setup hook
  // reads it.
  g_ops_on_main = name == "ops_main";

  orvel::framework::SetupHook setup;
  // This hook only returns an error, to exercise the path where the application's setup fails. For
  // no_display the hook stays empty.
  if (name == "setup_error") {
    setup = [](App&) -> Result<void> { return orvel::make_error("probe refused"); };
  } else if (name != "no_display") {
    auto it = scenarios().find(name);
    if (it == scenarios().end()) {
      std::fprintf(stderr, "unknown scenario %s\n", name.c_str());
      return 64;
    }
    Scenario scenario = it->second;
    setup = [scenario, name](App& app) -> Result<void> {
      check(orvel::framework::on_main_thread(), "the setup hook runs on the main thread");
      // The thread gets its own share of the application, so the object stays alive for as long as
      // the scenario uses it.
      std::shared_ptr<App> handle = app.shared_from_this();
      // The scenario needs a thread of its own because its calls wait for work done by the main
      // loop, and the loop cannot run until this hook has returned.
      std::thread([handle, scenario, name] {
        XView x;
        check(x.ok(), "a second X connection opens");
        if (x.ok()) scenario(handle, x);
        // These three test how the application ends and bring that about themselves. The exit
        // below would replace the status or the ending they want to observe.
        if (name == "exit_code" || name == "last_window_closed" || name == "clear_pending") return;
        std::printf("%s: %d failure(s)\n", name.c_str(), g_failures.load());
        std::fflush(stdout);
        handle->exit(g_failures.load() == 0 ? 0 : 1);
      }).detach();
      return {};
    };
  }

  // The command handler answers false to every page command, as the probe pages send none that
  // matter here.
  auto app = orvel::framework::build_application(
      make_context(), [](orvel::framework::PageCommand&) { return false; }, setup);
  if (!app.ok()) {
    std::fprintf(stderr, "build failed: %s\n", app.error().c_str());
    return 2;
  }
  // Returns once the loop has ended, with the code given to exit() or that of the last window
  // closing. Answers that were pending at that moment can only be judged after this.
  int code = orvel::framework::run_application(app.value());
  if (name == "clear_pending") code = verdict_clear_pending(code);
  return code;
}
