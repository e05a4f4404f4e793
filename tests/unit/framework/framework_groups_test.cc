/*
 * Checks the path and app command groups and the table that lists the framework's commands. The
 * helpers supply a fixed identity, a fake environment and a fixed working directory, so the
 * expected paths do not depend on the machine running the test. Results have two layers: an empty
 * optional means that the group does not know the command, and a filled one holds either a value
 * or an error. The last tests compare that behaviour with the table's own marks, so the groups and
 * the table must change together.
 */
#include "framework/ipc/framework_groups.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "framework/ipc/framework_commands.h"

namespace orvel::framework::ipc {
namespace {

using nlohmann::json;

// The identifier set here is the last directory in several expected paths, such as
// "/home/u/.cache/test.orvel.desktop.analytics", so changing it means changing those rows.
AppIdentity identity() {
  AppIdentity id;
  id.product_name = "Orvel-analytics";
  id.version = "1.0.2";
  id.identifier = "test.orvel.desktop.analytics";
  return id;
}

EnvLookup fake_env(std::map<std::string, std::string> vars) {
  // The map is captured by value, because the lookup is returned and used after the vars parameter
  // is gone.
  return [vars](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// The result as JSON text, or "ERR:" and the error text, or "unhandled".
std::string run(std::string_view command, const char* args_json,
                EnvLookup env = fake_env({{"HOME", "/home/u"}})) {
  json args = args_json ? json::parse(args_json) : json();
  // A null args_json is passed on as a null pointer, which stands for a call with a bytes payload.
  // "/work/cwd" is the base of the resolve rows: "x" and "../y" give "/work/cwd/y".
  auto result = run_path_command(command, args_json ? &args : nullptr, identity(), env, "/work/cwd");
  if (!result) return "unhandled";
  // The first test looked at the optional; this one looks at the result inside it. Swapping the
  // two would dereference an empty optional for an unknown command.
  if (!*result) return "ERR:" + result->error();
  return result->value().dump();
}

// Paths are worked out as text. "/a//b/./c/../d/" loses the doubled slash, the ".", the pair
// "c/.." and the last slash, giving "/a/b/d". A ".." above the start is kept in a relative path
// ("../b") but dropped at the root ("/x"). In join, an absolute part discards what came before it.
TEST(PathGroup, PureFunctions) {
  struct Case {
    const char* command;
    const char* args;
    // The compact JSON text of the result, so strings carry their own quotes; errors and
    // "unhandled" stand without quotes, as run() returns them.
    const char* expected;
  } cases[] = {
      {"normalize", R"({"path":"/a//b/./c/../d/"})", R"("/a/b/d")"},
      {"normalize", R"({"path":"a/../../b"})", R"("../b")"},
      {"normalize", R"({"path":"/../x"})", R"("/x")"},
      {"normalize", R"({"path":""})", R"(".")"},
      {"join", R"({"paths":["a","b/","../c"]})", R"("a/c")"},
      {"join", R"({"paths":["a","/abs","b"]})", R"("/abs/b")"},
      {"join", R"({"paths":[]})", R"(".")"},
      {"resolve", R"({"paths":["x","../y"]})", R"("/work/cwd/y")"},
      {"resolve", R"({"paths":["/etc"]})", R"("/etc")"},
      {"dirname", R"({"path":"/a/b/c.txt"})", R"("/a/b")"},
      {"dirname", R"({"path":"/a"})", R"("/")"},
      {"dirname", R"({"path":"file"})", R"(".")"},
      {"dirname", R"({"path":"/"})", R"("/")"},
      {"basename", R"({"path":"/a/b/c.txt"})", R"("c.txt")"},
      {"basename", R"({"path":"/a/b/c.txt","ext":".txt"})", R"("c")"},
      {"basename", R"({"path":"/a/b/"})", R"("b")"},
      {"basename", R"({"path":".txt","ext":".txt"})", R"(".txt")"},
      {"extname", R"({"path":"/a/b.tar.gz"})", R"("gz")"},
      {"extname", R"({"path":"/a/.bashrc"})", "ERR:path does not have an extension"},
      {"extname", R"({"path":"/a/b"})", "ERR:path does not have an extension"},
      {"is_absolute", R"({"path":"/x"})", "true"},
      {"is_absolute", R"({"path":"x"})", "false"},
      {"resolve_directory", R"({"directory":21})", R"("/home/u")"},
      {"resolve_directory", R"({"directory":14,"path":"db/x.sqlite"})",
       R"("/home/u/.local/share/test.orvel.desktop.analytics/db/x.sqlite")"},
      {"resolve_directory", R"({"directory":16})", R"("/home/u/.cache/test.orvel.desktop.analytics")"},
      {"resolve_directory", R"({"directory":12})", R"("/tmp")"},
      {"resolve_directory", R"({"directory":14,"path":"/etc"})", "ERR:path must be relative"},
      {"resolve_directory", R"({"directory":999})", "ERR:unknown base directory 999"},
      {"resolve_directory", R"({"directory":22})", "ERR:unknown path"},
      // Wrong arguments get the framework's argument errors.
      {"normalize", R"({})", "ERR:invalid args `path` for command `normalize`: command normalize missing required key path"},
      {"normalize", R"({"path":3})", "ERR:invalid args `path` for command `normalize`: invalid type: integer `3`, expected a string"},
      {"normalize", nullptr, "ERR:invalid args `path` for command `normalize`: command normalize expected a value for key path but the IPC call used a bytes payload"},
      {"join", R"({"paths":"a"})", "ERR:invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence"},
      {"join", R"({"paths":[1]})", "ERR:invalid args `paths` for command `join`: invalid type: integer `1`, expected a string"},
      {"resolve_directory", R"({"directory":"home"})", "ERR:invalid args `directory` for command `resolve_directory`: invalid type: string \"home\", expected a base directory number"},
      {"resolve_directory", R"({})", "ERR:invalid args `directory` for command `resolve_directory`: command resolve_directory missing required key directory"},
      {"no_such", R"({})", "unhandled"},
  };
  // The two failures of resolve_directory are distinct: 999 is reported as an unknown base
  // directory, while 22 gives "unknown path", the same text that 21 gives in the next test once
  // HOME is missing.
  for (const Case& c : cases) {
    EXPECT_EQ(run(c.command, c.args), c.expected) << c.command << " " << (c.args ? c.args : "bytes");
  }
}

TEST(PathGroup, XdgVariablesWinOverHome) {
  // One variable is absolute and the other relative, so a single environment shows both an
  // override and the fallback to HOME.
  auto env = fake_env({{"HOME", "/home/u"}, {"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "rel"}});
  EXPECT_EQ(run("resolve_directory", R"({"directory":13})", env),
            R"("/cfg/test.orvel.desktop.analytics")");
  // A relative XDG value is ignored, as the base-directory rules say.
  EXPECT_EQ(run("resolve_directory", R"({"directory":4})", env), R"("/home/u/.local/share")");
  // With neither HOME nor any other variable set, the home directory cannot be worked out, and the
  // command must fail instead of returning an empty path.
  EXPECT_EQ(run("resolve_directory", R"({"directory":21})", fake_env({})), "ERR:unknown path");
}

TEST(AppGroup, AnswersFromTheIdentity) {
  struct Case {
    const char* command;
    const char* expected;
  } cases[] = {
      {"version", R"("1.0.2")"},
      {"name", R"("Orvel-analytics")"},
      {"identifier", R"("test.orvel.desktop.analytics")"},
      {"framework_version", R"("1.0.0")"},
      {"bundle_type", "null"},
      {"supports_multiple_windows", "true"},
  };
  for (const Case& c : cases) {
    auto result = run_app_command(c.command, identity());
    // The first operand checks that the command is known, the second that it succeeded; the dump
    // below needs both.
    ASSERT_TRUE(result && *result) << c.command;
    EXPECT_EQ(result->value().dump(), c.expected) << c.command;
  }
  // Only an empty optional passes here. A known command that failed would still fill the optional,
  // and the check would fail.
  EXPECT_FALSE(run_app_command("register_listener", identity()));
  EXPECT_FALSE(run_app_command("remove_listener", identity()));
}

// The command table and the pure groups agree: each answers exactly the commands the table marks
// answered, so a name added to one and not the other shows here.
TEST(FrameworkCommandTable, PureGroupsAnswerWhatTheTableSays) {
  const struct {
    std::string_view group;
    std::function<bool(std::string_view)> answers;
  } groups[] = {
      {"path", [](std::string_view c) { return run(c, "{}") != "unhandled"; }},
      {"app", [](std::string_view c) { return run_app_command(c, identity()).has_value(); }},
  };
  for (const auto& g : groups) {
    const FrameworkCommandGroup* group = find_framework_group(g.group);
    ASSERT_NE(group, nullptr) << g.group;
    // The braces make a temporary list holding copies of both command lists, so they must have the
    // same type. Walking both matters, as a command outside the default list can be answered as
    // well.
    for (const auto& names : {group->default_commands, group->other_commands}) {
      for (const FrameworkCommandName& command : names) {
        // Compares both ways: a command marked answered must be handled, and one with any other
        // mark must not be.
        EXPECT_EQ(g.answers(command.name), command.support == CommandSupport::kAnswered)
            << g.group << "|" << command.name;
        // The lookup function must agree with the mark too, so the table, the group and
        // answers_framework_command() are tied together.
        EXPECT_EQ(answers_framework_command(g.group, command.name),
                  command.support == CommandSupport::kAnswered);
      }
    }
    // Names from the table alone would not reveal a group that answers everything.
    EXPECT_FALSE(g.answers("no_such_command")) << g.group;
  }
}

TEST(FrameworkCommandTable, LooksUpGroupsAndCommands) {
  const struct {
    const char* group;
    const char* command;
    bool answered;
  } cases[] = {
      {"window", "title", true},
      {"window", "internal_toggle_maximize", true},
      {"window", "set_size", false},  // listed outside the default group, never answered
      {"window", "activity_name", false},
      {"webview", "internal_toggle_devtools", false},
      {"event", "emit_to", true},
      {"tray", "new", false},  // listed, but the group is not offered
      {"menu", "new", false},
      {"window", "Title", false},
      {"nope", "title", false},
      {"", "", false},
  };
  for (const auto& c : cases) {
    // Group and command names are matched with their letter case: "title" is answered, "Title" is
    // not.
    EXPECT_EQ(answers_framework_command(c.group, c.command), c.answered)
        << c.group << "|" << c.command;
  }
  ASSERT_NE(find_framework_group("tray"), nullptr);
  // A group can be listed without being offered. The lookup still finds "tray", whereas an
  // unlisted name such as "__channel__" gives a null pointer.
  EXPECT_FALSE(find_framework_group("tray")->offered);
  EXPECT_EQ(find_framework_group("__channel__"), nullptr);
}

}  // namespace
}  // namespace orvel::framework::ipc
