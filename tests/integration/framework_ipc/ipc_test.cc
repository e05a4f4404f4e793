// The carrier in real WebKitGTK windows: pages call through __SHELL__, the test's handler answers,
// and the test reads what the pages saw.
#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <chrono>
#include <regex>
#include <thread>

#include "framework/gtk/main_loop.h"
#include "framework/gtk/schemes.h"
#include "framework/ipc/framework_commands.h"
#include "framework/pattern/glob.h"
#include "framework/pattern/url_pattern.h"
#include "test_app.h"

namespace orvel::framework::testing {
namespace {

using nlohmann::json;

// Set in main before the tests start and reset after they end. The fixture opens its windows from
// it, and tests emit events through it from the main thread and from workers.
std::shared_ptr<TestApp> g_app;
guint g_port = 0;
// Tests wait for an exact number of held answers (2 in one test, 5 in another), so a test that
// uses test_hold must leave both vectors empty for the next one.
std::vector<Answer> g_held;     // answers kept back by test_hold; main thread
std::vector<json> g_held_args;  // their calls' arguments, in the same order

std::string origin_a() { return "http://127.0.0.1:" + std::to_string(g_port); }
std::string origin_b() { return "http://localhost:" + std::to_string(g_port); }

// Runs the default main context on the calling thread until `done` holds, since windows, the local
// server and script results make progress only while it runs. The condition is tested before the
// clock, so one that already holds succeeds at once. `done` may itself spin the loop, as the event
// test's polls do through js.
bool spin_until(const std::function<bool()>& done, double seconds = 10) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    // FALSE keeps the iteration from blocking; with no source ready, a blocking one could sleep
    // past the deadline.
    g_main_context_iteration(nullptr, FALSE);
    // Sleeps only when nothing is queued, so an idle wait does not burn a core and a busy queue is
    // not slowed down.
    if (!g_main_context_pending(nullptr)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void spin_for(double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // The limit is a second longer than the wait itself, so normally the condition ends the loop.
  // Tests use this to give an unwanted event time to show up before they check that it did not.
  spin_until([&] { return std::chrono::steady_clock::now() > deadline; }, seconds + 1);
}

void load(const std::shared_ptr<TestWindow>& window, const std::string& url) {
  bool finished = false;
  // Connected before the load starts, so that its end cannot be missed.
  gulong id = g_signal_connect(window->view(), "load-changed",
                               G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                                 // WebKit emits this event after a failed load too, so it marks
                                 // the end of the load and not its success.
                                 if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                               }),
                               &finished);
  webkit_web_view_load_uri(window->view(), url.c_str());
  bool ok = spin_until([&] { return finished; });
  // The handler holds a pointer to the local `finished`, so it must go before this function
  // returns. That includes the early return of the failing assertion below, which leaves only this
  // function: the calling test carries on.
  g_signal_handler_disconnect(window->view(), id);
  ASSERT_TRUE(ok) << "load of " << url;
}

// Runs `body` as an async function in the page's main frame and gives its result, which the body
// returns as a JSON value.
json js(const std::shared_ptr<TestWindow>& window, const std::string& body, double seconds = 10) {
  struct Out {
    bool done = false;
    std::string text;
  } out;
  // The result crosses as JSON text, so a body must return something JSON can carry; a function or
  // undefined does not survive. The await lets the body use promises freely.
  std::string wrapped = "return JSON.stringify(await (async () => {" + body + "})());";
  webkit_web_view_call_async_javascript_function(
      window->view(), wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Out*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result,
                                                                     &error);
        if (error) {
          // A script that throws, or whose promise rejects, becomes an ordinary value, so the
          // test's comparison fails and shows the message.
          o->text = json({{"script_error", error->message}}).dump();
          g_error_free(error);
        } else {
          gchar* s = jsc_value_to_string(value);
          o->text = s ? s : "null";
          g_free(s);
          g_object_unref(value);
        }
        o->done = true;
      },
      &out);
  if (!spin_until([&] { return out.done; }, seconds)) return json{{"script_error", "timeout"}};
  // Parsing with exceptions off yields a discarded value for text that is not JSON, and that text
  // is then returned as a JSON string. A body that returns nothing gives the string "undefined".
  json parsed = json::parse(out.text, nullptr, false);
  return parsed.is_discarded() ? json(out.text) : parsed;
}

// The page's answer to one call: {"ok": true, "v": value} or {"ok": false, "e": error}.
json call(const std::shared_ptr<TestWindow>& window, const std::string& cmd,
          const std::string& args_js = "undefined") {
  // The command name is quoted through JSON, but `args_js` is pasted in as a JavaScript
  // expression. That lets tests pass what JSON cannot express, such as a Uint8Array, undefined or
  // 1n. The catch turns a rejection into a value, so "script_error" appears only for a timeout or
  // a failure outside the try.
  return js(window, "try { return {ok: true, v: await __SHELL__.core.invoke(" + json(cmd).dump() +
                        ", " + args_js + ")}; } catch (e) { return {ok: false, e: e}; }");
}

json ok(json value) { return {{"ok", true}, {"v", std::move(value)}}; }
json err(const std::string& text) { return {{"ok", false}, {"e", text}}; }

// ---------------------------------------------------------------------------------------------
// The test's command handler.

bool handle(PageCommand& command) {
  // Returning true means the command was taken, not that it was answered: test_drop and test_hold
  // return true with no answer given yet. Returning false leads to the "Command ... not found"
  // error that the tests expect for test_unhandled.
  const std::string& name = command.name;
  if (name == "test_echo") {
    // Echoes the label of the window the command came with, so a test sees both the arguments as
    // they arrived and which window the call was attributed to. std::get throws if the payload is
    // bytes, so this command is for JSON arguments only.
    command.answer.resolve({{"args", std::get<json>(command.payload)},
                            {"label", command.window->label()}});
    return true;
  }
  if (name == "test_bytes") {
    if (auto* bytes = std::get_if<Bytes>(&command.payload)) {
      // Sent back as an array of numbers, so that the test can compare every byte.
      command.answer.resolve(json(*bytes));
    } else {
      command.answer.reject("not bytes");
    }
    return true;
  }
  if (name == "test_async") {
    // The answer is moved into the thread, because the command is finished with once the handler
    // returns. The delay makes it likely that the handler has returned before the answer comes.
    // The lambda is mutable because it resolves its own captured answer.
    std::thread([answer = std::move(command.answer)]() mutable {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      answer.resolve("from a worker");
    }).detach();
    return true;
  }
  if (name == "test_drop") return true;  // the answer dies with the command
  if (name == "test_twice") {
    // The page must see 1; the second resolve may only leave a line in the log.
    command.answer.resolve(1);
    command.answer.resolve(2);
    return true;
  }
  // The exception's text must not reach the page, which is expected to get just "command
  // test_throw failed".
  if (name == "test_throw") throw std::runtime_error("boom");
  if (name == "test_local_only") {
    command.answer.resolve("local");
    return true;
  }
  if (name == "test_hold") {
    g_held.push_back(std::move(command.answer));
    // Kept so that a test can answer each call with its own arguments and so prove that the answer
    // reached the right caller.
    g_held_args.push_back(std::get<json>(command.payload));
    return true;
  }
  return false;  // test_unhandled and the rest
}

acl::AccessList make_access_list() {
  auto glob = [](const char* text) { return *pattern::Glob::compile(text); };
  // This runs from main before any test, so a pattern that does not compile ends the program with
  // a message instead of failing a test.
  auto remote = [](const std::string& origin) {
    auto compiled = pattern::UrlPattern::compile(origin);
    if (!compiled) {
      std::fprintf(stderr, "pattern: %s\n", compiled.error().c_str());
      std::abort();
    }
    return acl::RemoteContext{
        acl::OriginPattern{std::make_shared<const pattern::UrlPattern>(std::move(*compiled))}};
  };
  // "other" is left out on purpose: the first test expects that window to be refused.
  std::vector<pattern::Glob> globs = {glob("main"), glob("second"), glob("third")};
  acl::AccessEntry local{acl::LocalContext{}, globs, {}, std::nullopt};
  // The pattern names no port, yet the tests expect it to admit pages from whatever port the
  // server was given at run time.
  acl::AccessEntry from_a{remote("http://127.0.0.1"), globs, {}, std::nullopt};
  acl::AccessList list;
  // Several of these are commands the tests expect to be "not found", such as plugin:menu|new.
  // They must still be granted, or the access error would come first and hide that answer.
  // plugin:window|set_size is absent because a test expects exactly that access error.
  for (const char* key :
       {"test_echo", "test_bytes", "test_async", "test_drop", "test_twice", "test_throw",
        "test_unhandled", "test_hold", "plugin:app|version", "plugin:app|name",
        "plugin:app|identifier", "plugin:app|framework_version", "plugin:app|bundle_type",
        "plugin:app|supports_multiple_windows", "plugin:app|register_listener",
        "plugin:path|join", "plugin:path|basename", "plugin:window|title",
        "plugin:window|is_visible", "plugin:window|is_maximized", "plugin:window|get_all_windows",
        "plugin:window|inner_size", "plugin:window|scale_factor", "plugin:window|activity_name",
        "plugin:webview|get_all_webviews", "plugin:webview|webview_size",
        "plugin:webview|internal_toggle_devtools", "plugin:event|listen",
        "plugin:event|unlisten", "plugin:event|emit", "plugin:event|emit_to", "plugin:image|new",
        "plugin:menu|new", "plugin:resources|close", "plugin:tray|new"}) {
    list.allowed[key] = {local, from_a};
  }
  // Every framework command of a default group (what the shell grants), so that the table's
  // test can call each one.
  for (const auto& group : framework::ipc::framework_command_groups()) {
    for (const auto& command : group.default_commands) {
      // A key already set above simply gets the same two entries again.
      list.allowed["plugin:" + std::string(group.name) + "|" + std::string(command.name)] = {
          local, from_a};
    }
  }
  // Granted to the app's own content only, so the same window can be shown to gain and lose the
  // command as its page changes.
  list.allowed["test_local_only"] = {local};
  return list;
}

// The three windows are shared by all the tests here, so what a page left behind stays until the
// next load. A test must load a page into a window before it runs script in it.
class Ipc : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // FrameworkGroupsAnswer expects exactly these three labels from get_all_windows, so a test
    // that opens another window has to remove it again.
    main_ = g_app->open("main", "Main title");
    second_ = g_app->open("second", "Second title");
    other_ = g_app->open("other", "Other title");
  }
  static void TearDownTestSuite() {
    // The fixture's references must go before main resets g_app, and static members would
    // otherwise live until the program exits.
    main_.reset();
    second_.reset();
    other_.reset();
  }
  static std::shared_ptr<TestWindow> main_, second_, other_;
};
std::shared_ptr<TestWindow> Ipc::main_, Ipc::second_, Ipc::other_;

// ---------------------------------------------------------------------------------------------

TEST_F(Ipc, InvokeResolvesRejectsAndAnswersOnce) {
  load(main_, origin_a() + "/page");
  struct Case {
    const char* cmd;
    const char* args;
    json expected;
  } cases[] = {
      {"test_echo", "{a: [1, 'x'], b: null}",
       ok({{"args", {{"a", {1, "x"}}, {"b", nullptr}}}, {"label", "main"}})},
      {"test_echo", "undefined", ok({{"args", json::object()}, {"label", "main"}})},
      {"test_echo", "null", ok({{"args", nullptr}, {"label", "main"}})},
      {"test_async", "{}", ok("from a worker")},
      {"test_drop", "{}", err("command test_drop was dropped without an answer")},
      {"test_twice", "{}", ok(1)},
      {"test_throw", "{}", err("command test_throw failed")},
      {"test_unhandled", "{}", err("Command test_unhandled not found")},
      {"not_listed", "{}", err("Command not_listed not allowed by ACL")},
      {"test_local_only", "{}", err("Command test_local_only not allowed by ACL")},
  };
  ::testing::internal::CaptureStderr();
  // Calls run one after another, each waiting for its answer, while stderr is captured. Among the
  // cases, undefined arguments arrive as an empty object while null stays null.
  for (const Case& c : cases) EXPECT_EQ(call(main_, c.cmd, c.args), c.expected) << c.cmd;
  std::string log = ::testing::internal::GetCapturedStderr();
  // The page sees a normal error or the first answer in these two cases; the log is where the
  // handler's mistake must show.
  EXPECT_NE(log.find("bug: command test_drop was dropped without an answer"), std::string::npos);
  EXPECT_NE(log.find("bug: command test_twice answered twice"), std::string::npos);

  // A window whose label the list does not name gets nothing, whatever its page.
  load(other_, origin_a() + "/page");
  EXPECT_EQ(call(other_, "test_echo", "{}"), err("Command test_echo not allowed by ACL"));
}

TEST_F(Ipc, ManyConcurrentCallsEachGetTheirOwnAnswer) {
  load(main_, origin_a() + "/page");
  // Odd calls are answered by workers after a delay and even ones at once, so answers come back
  // out of order. Promise.all keeps the order of the calls: position 3 must hold the worker's text
  // and position 4 an echo with i equal to 4.
  json r = js(main_, R"(
    const calls = [];
    for (let i = 0; i < 200; i++) {
      calls.push(__SHELL__.core.invoke(i % 2 ? 'test_async' : 'test_echo', {i}));
    }
    const out = await Promise.all(calls);
    return out.every((v, i) => i % 2 ? v === 'from a worker' : v.args.i === i);)");
  EXPECT_EQ(r, true);
}

TEST_F(Ipc, BinaryPayloadsArriveAsBytes) {
  load(main_, origin_a() + "/page");
  // The values sit at the edges where a signed byte or a text encoding would alter them.
  EXPECT_EQ(call(main_, "test_bytes", "new Uint8Array([0, 1, 127, 128, 255])"),
            ok({0, 1, 127, 128, 255}));
  EXPECT_EQ(call(main_, "test_bytes", "new Uint8Array([9, 8]).buffer"), ok({9, 8}));
  // A view into the middle of a buffer sends only its own bytes.
  EXPECT_EQ(call(main_, "test_bytes", "new Uint8Array([1, 2, 3, 4, 5]).subarray(1, 3)"),
            ok({2, 3}));
  // An empty array must still arrive as bytes, not be taken for missing arguments, which would
  // give "not bytes".
  EXPECT_EQ(call(main_, "test_bytes", "new Uint8Array(0)"), ok(json::array()));
  EXPECT_EQ(call(main_, "test_bytes", "{}"), err("not bytes"));
  // 258 is 0x0102, and its two bytes in little-endian order are 2 and 1: a view with wider
  // elements is sent as its raw bytes.
  EXPECT_EQ(call(main_, "test_bytes", "new Uint16Array([258])"), ok({2, 1}));
}

TEST_F(Ipc, WrongInvokeKeyIsDroppedAndLoggedWithoutTheRealKey) {
  load(main_, origin_a() + "/page");
  ::testing::internal::CaptureStderr();
  // Builds the message by hand: the call's number, the key, the command and a body marked j for
  // JSON, each on its own line. Silence can only be shown by waiting, hence the timeout before the
  // replies are counted.
  json r = js(main_, R"(
    let replies = 0;
    document.addEventListener('__orvel_ipc_reply', () => replies++, true);
    const body = 'forged-key-0123\ntest_echo\nj{}';
    document.dispatchEvent(new CustomEvent('__orvel_ipc_call', {detail: '777\n' + body}));
    await new Promise(r => setTimeout(r, 400));
    return replies;)");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(r, 0) << "a call with a wrong key must stay unanswered";
  EXPECT_NE(log.find("invalid invoke key \"forged-key-0123\""), std::string::npos) << log;
  // The key that was sent may be logged, but any run of 64 lowercase hex digits is treated as the
  // real one having leaked.
  EXPECT_FALSE(std::regex_search(log, std::regex("[0-9a-f]{64}"))) << log;
  // The page API itself still works.
  EXPECT_EQ(call(main_, "plugin:app|version"), ok("1.0.2"));
}

TEST_F(Ipc, FramesAreCheckedAsThemselves) {
  load(main_, origin_a() + "/page");
  auto frame_result = [&](const std::string& src, const std::string& sandbox) {
    // The message listener is in place before the frame gets its address, so the frame's report
    // cannot be missed. The `sandbox` snippet runs before f.src is set because sandbox flags take
    // effect when the frame navigates. A frame that never reports makes js time out, and the
    // comparison fails.
    return js(main_,
              "const f = document.createElement('iframe');" + sandbox +
                  "const got = new Promise(r => addEventListener('message', e => r(e.data), "
                  "{once: true}));"
                  "f.src = " + json(src).dump() + "; document.body.append(f);"
                  "return await got;");
  };
  // A frame has no label of its own: its call carries that of the window it is in.
  json same = frame_result(origin_a() + "/caller", "");
  EXPECT_EQ(same, json({{"origin", origin_a()}, {"r", ok({{"args", {{"v", 1}}}, {"label", "main"}})}}));

  json foreign = frame_result(origin_b() + "/caller", "");
  EXPECT_EQ(foreign, json({{"origin", origin_b()}, {"r", err("Command test_echo not allowed by ACL")}}));

  // Same address, but sandboxed: the document's origin is opaque ("null"), though location
  // still shows the admitted origin.
  json sandboxed = frame_result(origin_a() + "/caller", "f.sandbox = 'allow-scripts';");
  EXPECT_EQ(sandboxed, json({{"origin", "null"}, {"r", err("Command test_echo not allowed by ACL")}}));
}

TEST_F(Ipc, OwnContentIsALocalCaller) {
  load(main_, app_url("index.html"));
  // Permission follows the document and not the window: the same window is refused this command
  // again once it shows a remote page.
  EXPECT_EQ(call(main_, "test_local_only"), ok("local"));
  EXPECT_EQ(call(main_, "test_echo", "{}"), ok({{"args", json::object()}, {"label", "main"}}));
  load(main_, origin_a() + "/page");
  EXPECT_EQ(call(main_, "test_local_only"), err("Command test_local_only not allowed by ACL"));
}

TEST_F(Ipc, EventsReachListenersInEveryWindow) {
  for (auto& w : {main_, second_}) {
    load(w, origin_a() + "/frames");  // holds a same-origin frame that listens too
    // The list and the unlisten function are stored on `window` because each js call is a separate
    // function and later ones need them. The short pause gives the frame time to register its own
    // listener, which nothing here can await.
    json r = js(w, R"(
      window.got = [];
      window.unlisten = await __SHELL__.event.listen('orvel://update-progress', e => got.push(e));
      await new Promise(r => setTimeout(r, 50));
      return typeof unlisten;)");
    ASSERT_EQ(r, "function");
  }
  auto got = [](const std::shared_ptr<TestWindow>& w) {
    // The frame's list can be read from the top page only because both have the same origin.
    return js(w, "return {top: window.got, frame: frames[0].got};");
  };

  // From a worker thread, as the update command does.
  std::thread([] { ASSERT_TRUE(g_app->emit("orvel://update-progress", {{"n", 1}}).ok()); }).join();
  // Each poll runs a script in the page, which spins the main loop again inside this wait.
  ASSERT_TRUE(spin_until([&] { return got(second_)["top"].size() == 1; }));
  for (auto& w : {main_, second_}) {
    json seen = got(w);
    ASSERT_EQ(seen["top"].size(), 1u);
    EXPECT_EQ(seen["top"][0]["event"], "orvel://update-progress");
    EXPECT_EQ(seen["top"][0]["payload"], json({{"n", 1}}));
    EXPECT_TRUE(seen["top"][0]["id"].is_number());
    // The whole array is compared, so the frame must have received the event exactly once. Its
    // page registers a single listener, whose id is expected to be 1.
    EXPECT_EQ(seen["frame"], json::array({{{"event", "orvel://update-progress"},
                                           {"id", 1},
                                           {"payload", {{"n", 1}}}}}));
  }

  // A page may emit too; emit_to reaches only the named window.
  EXPECT_EQ(call(main_, "plugin:event|emit_to",
                 "{target: 'second', event: 'orvel://update-progress', payload: 2}"),
            ok(nullptr));
  ASSERT_TRUE(spin_until([&] { return got(second_)["top"].size() == 2; }));
  // The second window already has its event; the pause gives a copy wrongly sent to the main
  // window time to arrive.
  spin_for(0.1);
  EXPECT_EQ(got(main_)["top"].size(), 1u);

  // After unlisten the main window's page hears nothing more; the second still does.
  EXPECT_EQ(js(main_, "await unlisten(); return true;"), true);
  EXPECT_TRUE(g_app->emit("orvel://update-progress", 3).ok());
  // The second window has now seen all three: the worker's emit, the page's emit_to and this last
  // one.
  ASSERT_TRUE(spin_until([&] { return got(second_)["top"].size() == 3; }));
  spin_for(0.1);
  EXPECT_EQ(got(main_)["top"].size(), 1u);

  // Names outside the rule are errors, both natively and from a page.
  EXPECT_FALSE(g_app->emit("bad name", nullptr).ok());
  EXPECT_FALSE(g_app->emit("", nullptr).ok());
  std::string bad =
      "invalid args `event` for command `listen`: Event name must include only alphanumeric "
      "characters, `-`, `/`, `:` and `_`.";
  // The dot is what breaks the rule here. The error must arrive as a plain string, since it is
  // compared with the full text.
  EXPECT_EQ(js(main_, "try { await __SHELL__.event.listen('a.b', () => {}); return 'ok'; }"
                      " catch (e) { return e; }"),
            bad);
}

TEST_F(Ipc, FrameworkGroupsAnswer) {
  load(main_, origin_a() + "/page");
  struct Case {
    const char* cmd;
    const char* args;
    json expected;
  } cases[] = {
      {"plugin:app|version", "{}", ok("1.0.2")},
      {"plugin:app|name", "{}", ok("Orvel-analytics")},
      {"plugin:app|identifier", "{}", ok("test.orvel.desktop.analytics")},
      {"plugin:app|supports_multiple_windows", "{}", ok(true)},
      {"plugin:app|register_listener", "{}", err("Command register_listener not found")},
      {"plugin:path|join", "{paths: ['a', 'b', '../c']}", ok("a/c")},
      {"plugin:path|basename", "{path: 5}",
       err("invalid args `path` for command `basename`: invalid type: integer `5`, expected a string")},
      {"plugin:window|title", "{}", ok("Main title")},
      {"plugin:window|title", "{label: 'second'}", ok("Second title")},
      {"plugin:window|title", "{label: 'nobody'}", err("window not found")},
      {"plugin:window|is_visible", "{}", ok(true)},
      {"plugin:window|is_maximized", "{}", ok(false)},
      {"plugin:window|get_all_windows", "{}", ok({"main", "other", "second"})},
      {"plugin:window|activity_name", "{}", err("Command activity_name not found")},
      {"plugin:webview|internal_toggle_devtools", "{}",
       err("Command internal_toggle_devtools not found")},
      {"plugin:image|new", "{}", err("Command new not found")},
      {"plugin:menu|new", "{}", err("Command new not found")},
      {"plugin:resources|close", "{}", err("Command close not found")},
      {"plugin:tray|new", "{}", err("plugin tray not found")},
      {"plugin:window|set_size", "{}", err("Command plugin:window|set_size not allowed by ACL")},
      {"plugin:__channel__|fetch", "{}", err("channel data not found")},
  };
  // The wording tells where a call stopped. The access list names the full key, a known group
  // names only the command ("Command new not found"), and an unknown group names itself ("plugin
  // tray not found"). Joining a, b and ../c gives a/c because the parent step removes b. Without a
  // label, title means the calling window.
  for (const Case& c : cases) EXPECT_EQ(call(main_, c.cmd, c.args), c.expected) << c.cmd << c.args;

  json size = call(main_, "plugin:window|inner_size");
  // The real size depends on the desktop, so it is only required to be positive; a missing field
  // falls back to 0 and fails.
  EXPECT_GT(size["v"].value("width", 0), 0) << size;
  json webviews = call(main_, "plugin:webview|get_all_webviews");
  EXPECT_EQ(webviews["v"][0], json({{"label", "main"}, {"windowLabel", "main"}}));
  json wsize = call(main_, "plugin:webview|webview_size");
  EXPECT_GT(wsize["v"].value("height", 0), 0) << wsize;
  // The page sends the number as 1, and the JSON library compares integers and floats by value.
  EXPECT_EQ(call(main_, "plugin:window|scale_factor"), ok(1.0));
}

// The command groups answer exactly the commands of a default group (those a page can be granted)
// that the framework's command table marks answered. Each call names a window that does not
// exist, so that no window query acts on a real window.
TEST_F(Ipc, FrameworkGroupsAnswerWhatTheTableSays) {
  load(main_, origin_a() + "/page");
  for (const auto& group : framework::ipc::framework_command_groups()) {
    for (const auto& command : group.default_commands) {
      const std::string key = "plugin:" + std::string(group.name) + "|" + std::string(command.name);
      const json not_found = err("Command " + std::string(command.name) + " not found");
      const json no_group = err("plugin " + std::string(group.name) + " not found");
      const json got = call(main_, key, "{label: 'nobody'}");
      // There are three outcomes: a group not offered is unknown as a whole, a listed command is
      // granted but not found, and any other must give some answer of its own. An error such as
      // "window not found" counts as one.
      if (!group.offered) {
        EXPECT_EQ(got, no_group) << key;
      } else if (command.support == framework::ipc::CommandSupport::kListed) {
        EXPECT_EQ(got, not_found) << key;
      } else {
        EXPECT_NE(got, not_found) << key;
        EXPECT_NE(got, no_group) << key;
        // A timeout or script failure has no "ok" member, so it does not pass for an answer.
        EXPECT_TRUE(got.contains("ok")) << key << " " << got;
      }
    }
  }
}

TEST_F(Ipc, BadInputIsAnsweredOrIgnored) {
  load(main_, origin_a() + "/page");
  EXPECT_EQ(call(main_, "test_echo", "(() => { let v = 1; for (let i = 0; i < 1000; i++) v = [v]; return v; })()"),
            err("IPC message nests too deeply"));
  EXPECT_EQ(call(main_, "test_echo", "{s: 'x'.repeat(9 * 1024 * 1024)}"), err("IPC message too large"));
  // Near the limit still works: a large update chunk.
  json big = call(main_, "test_bytes", "new Uint8Array(3 * 1024 * 1024)");
  // 3 MiB sent as bytes must come back as 3,145,728 numbers.
  EXPECT_EQ(big["v"].size(), 3u * 1024 * 1024);
  // JSON.stringify throws on a BigInt, so this call has to fail with an error string. The text is
  // left open because the wording is the engine's.
  json bigint = call(main_, "test_echo", "{n: 1n}");
  EXPECT_EQ(bigint["ok"], false);
  EXPECT_TRUE(bigint["e"].is_string());
  // JSON cannot carry a lone surrogate as text; such a call is refused, not left hanging.
  EXPECT_EQ(call(main_, "test_echo", "{s: '\\ud800 lone surrogate'}"), err("invalid IPC message"));

  // Raw messages that bypass the page API: garbage is answered with an error or ignored.
  json raw = js(main_, R"(
    const seen = [];
    document.addEventListener('__orvel_ipc_reply', e => seen.push(e.detail), true);
    const send = d => document.dispatchEvent(new CustomEvent('__orvel_ipc_call', {detail: d}));
    send('901\n{nope');
    send('902\nx\ntest_echo\nj{}');        // a wrong key: dropped
    send({not: 'a string'});
    send('no id');
    send('903\nx\ntest_echo\nb%%%');       // wrong key and bad bytes: still dropped
    send('\u0001\u0001904\u0001');
    await new Promise(r => setTimeout(r, 300));
    return seen.sort();)");
  // Only the first message gets a reply, which repeats its number 901, followed by 0 and the error
  // as JSON text. The wrong keys, the non-string detail and the messages without a usable number
  // give nothing.
  EXPECT_EQ(raw, json({"901\n0\"invalid IPC message\""}));
  EXPECT_EQ(call(main_, "plugin:app|version"), ok("1.0.2"));

  // The page cannot replace or change the API object.
  json frozen = js(main_, R"(
    try { window.__SHELL__ = {}; } catch (e) {}
    try { __SHELL__.core.invoke = () => 'forged'; } catch (e) {}
    return await __SHELL__.core.invoke('plugin:app|version');)");
  // Each assignment may throw or be ignored; what counts is that the original invoke still
  // answers.
  EXPECT_EQ(frozen, "1.0.2");
}

TEST_F(Ipc, LateAnswersReachTheFrameThatAsked) {
  load(main_, origin_a() + "/page");
  // The page and a frame of its own each send, in one task, calls answered at once and one held
  // back; the held ones are answered later, in turn from a worker and from the main thread.
  json started = js(main_, R"(
    window.got = {};
    addEventListener('message', e => { got.frame = e.data; });
    const f = document.createElement('iframe');
    f.src = '/batch';
    document.body.append(f);
    const I = __SHELL__.core.invoke;
    const early = [I('test_echo', {n: 1}), I('test_echo', {n: 2})];
    Promise.all(early).then(() => { got.early = true; });
    Promise.all([...early, I('test_hold', {who: 'top'})]).then(v => { got.top = v; });
    return true;)");
  ASSERT_EQ(started, true);
  // One held call comes from the top page and one from the frame, in no fixed order.
  ASSERT_TRUE(spin_until([] { return g_held.size() == 2; }));
  // The exact comparison also proves that neither batch has finished, as `top` or `frame` would
  // then be present.
  EXPECT_EQ(js(main_, "await new Promise(r => setTimeout(r, 100)); return got;"),
            json({{"early", true}})) << "an answer at once must not wait for a held one";

  auto echo = [](int n) { return json{{"args", {{"n", n}}}, {"label", "main"}}; };
  std::vector<Answer> held = std::move(g_held);
  std::vector<json> args = std::move(g_held_args);
  // A moved-from vector has no guaranteed contents, so both are cleared explicitly for the next
  // test that counts them.
  g_held.clear();
  g_held_args.clear();
  // The main thread waits in join without running its loop, so resolving from a worker must not
  // depend on the main loop to return. Each call gets back its own arguments, which makes the
  // result independent of the order in which they were held.
  std::thread([a = std::move(held[0]), v = args[0]]() mutable { a.resolve(v); }).join();
  held[1].resolve(args[1]);
  // Polls in the page for at most 100 rounds of 20 ms, about two seconds, and returns whatever has
  // arrived by then.
  json got = js(main_, "for (let i = 0; i < 100 && !(got.top && got.frame); i++) "
                       "await new Promise(r => setTimeout(r, 20)); return got;");
  EXPECT_EQ(got["top"], json({echo(1), echo(2), {{"who", "top"}}}));
  EXPECT_EQ(got["frame"], json({echo(3), {{"who", "frame"}}}));
}

TEST_F(Ipc, WebviewDestroyedWhileCallsPendingIsHarmless) {
  auto third = g_app->open("third", "Third");
  load(third, origin_a() + "/page");
  // The promises are not awaited, so the script returns while all five calls are still open.
  js(third, "for (let i = 0; i < 5; i++) __SHELL__.core.invoke('test_hold', {i}); return true;");
  ASSERT_TRUE(spin_until([] { return g_held.size() == 5; }));
  // The app's record, the view and the test's own reference all go before any answer is given, so
  // the answers below find no page.
  g_app->forget("third");
  third->destroy();
  third.reset();
  spin_for(0.2);
  // Answers from the main thread and from a worker, and one dropped, after the view is gone.
  g_held[0].resolve(1);
  std::thread([a = std::move(g_held[1])]() mutable { a.reject("late"); }).join();
  // Drops the three answers that were neither resolved nor rejected, which also triggers their
  // handling for being dropped.
  g_held.clear();
  g_held_args.clear();
  spin_for(0.3);
  load(main_, origin_a() + "/page");
  // A normal call in another window shows that the late answers did no damage to the shared
  // machinery.
  EXPECT_EQ(call(main_, "plugin:app|version"), ok("1.0.2"));
}

// ---------------------------------------------------------------------------------------------
// Pages

void serve(SoupServer*, SoupServerMessage* msg, const char* path, GHashTable*, gpointer) {
  // Paths not matched below, /page among them, get a plain page with no script of its own.
  std::string body;
  if (std::string(path) == "/caller") {
    // self.origin is the origin the document really has, "null" in a sandboxed frame whatever its
    // address. The target '*' is needed because the parent may have a different origin.
    body = R"(<!doctype html><script>
      __SHELL__.core.invoke('test_echo', {v: 1}).then(v => ({ok: true, v}), e => ({ok: false, e}))
        .then(r => parent.postMessage({origin: self.origin, r}, '*'));
    </script>)";
  } else if (std::string(path) == "/batch") {
    // Posts only once both calls are answered, so the parent hears nothing while the held one is
    // open.
    body = R"(<!doctype html><script>
      const I = __SHELL__.core.invoke;
      Promise.all([I('test_echo', {n: 3}), I('test_hold', {who: 'frame'})])
        .then(v => parent.postMessage(v, '*'));
    </script>)";
  } else if (std::string(path) == "/frames") {
    body = R"(<!doctype html><body><iframe src="/listener"></iframe></body>)";
  } else if (std::string(path) == "/listener") {
    // The list exists before listen is called, so the first event already has somewhere to go.
    body = R"(<!doctype html><script>
      window.got = [];
      __SHELL__.event.listen('orvel://update-progress', e => got.push(e));
    </script>)";
  } else {
    body = "<!doctype html><body>page</body>";
  }
  soup_server_message_set_status(msg, 200, nullptr);
  // The body is a local string, so the library has to copy it before this function returns.
  soup_server_message_set_response(msg, "text/html", SOUP_MEMORY_COPY, body.data(), body.size());
}

void serve_own_content(WebKitURISchemeRequest* request, gpointer) {
  static const char kPage[] = "<!doctype html><body>own</body>";
  // The page is static, so the stream can point at it without copying or freeing. The size minus
  // one leaves out the terminating zero byte.
  GInputStream* stream = g_memory_input_stream_new_from_data(kPage, sizeof(kPage) - 1, nullptr);
  webkit_uri_scheme_request_finish(request, stream, sizeof(kPage) - 1, "text/html");
  g_object_unref(stream);
}

}  // namespace
}  // namespace orvel::framework::testing

int main(int argc, char** argv) {
  using namespace orvel::framework;
  using namespace orvel::framework::testing;
  ::testing::InitGoogleTest(&argc, argv);
  // Without a display this fails cleanly with exit code 1, where plain gtk_init would end the
  // program itself.
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  main_loop::set_main_thread();

  SoupServer* server = soup_server_new(nullptr, nullptr);
  // A null path makes this the handler for every path; serve tells the pages apart.
  soup_server_add_handler(server, nullptr, serve, nullptr, nullptr);
  GError* error = nullptr;
  // Port 0 lets the system pick a free one, so runs side by side do not collide. The port is read
  // back below and must be known before any test builds an address.
  if (!soup_server_listen_local(server, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::fprintf(stderr, "listen: %s\n", error->message);
    return 1;
  }
  GSList* uris = soup_server_get_uris(server);
  g_port = static_cast<guint>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));

  // Registered before any window is opened, so that pages under the app's own scheme can load from
  // the first test on.
  webkit_web_context_register_uri_scheme(webkit_web_context_get_default(), kAppScheme,
                                         serve_own_content, nullptr, nullptr);

  AppContext context;
  // The tests compare these three values literally with what the plugin:app commands answer, so
  // they must change together.
  context.identity.product_name = "Orvel-analytics";
  context.identity.version = "1.0.2";
  context.identity.identifier = "test.orvel.desktop.analytics";
  context.global_page_api = true;
  context.page_api_scripts = {kFrameworkPageApi};
  context.access_list = make_access_list();
  g_app = std::make_shared<TestApp>(std::move(context), handle);

  int status = RUN_ALL_TESTS();
  // The app goes first, while the server its windows may still be talking to is alive.
  g_app.reset();
  g_object_unref(server);
  return status;
}
