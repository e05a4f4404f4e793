/*
 * Checks how ArgReader turns one named argument of a command into a typed value, and the exact
 * wording of its errors. Each row of kCases names a payload, a key and a kind; read() builds a
 * reader, calls the method for that kind and renders the outcome as one string. Values, absent
 * optionals and errors thus all become text, and a single comparison covers every kind. A separate
 * test checks how a string quoted inside an error is escaped.
 */
#include "framework/ipc/args.h"

#include <gtest/gtest.h>

namespace orvel::ipc {
namespace {

using nlohmann::json;

struct ArgCase {
  const char* name;
  const char* payload;  // JSON text, or nullptr for a bytes payload
  const char* key;
  // Selects the ArgReader method in read(); a kind that matches none of its comparisons is read as
  // u64.
  const char* kind;      // text, otext, f64, f32, u64
  // For a failing row this is the part after kPrefix, which the test puts in front before
  // comparing.
  const char* expected;  // the value rendered as JSON, or the full error text
  // Decides only whether kPrefix is added to expected. The absent and null optional rows are ok
  // too, with "none" as their text.
  bool ok;
};

// Gives "ERR:" and the error text on failure, "none" for an optional without a value, and
// otherwise the value as JSON text.
std::string read(const ArgCase& c) {
  json payload = c.payload ? json::parse(c.payload) : json();
  // The reader gets a pointer, so payload is a local that stays alive until the result is
  // rendered. A null pointer stands for a call that carried bytes, which is an error even for
  // optional arguments.
  ArgReader reader("cmd_x", c.payload ? &payload : nullptr);
  std::string kind = c.kind;
  auto render = [](auto&& result) -> std::string {
    if (!result) return "ERR:" + result.error();
    // Tells the optional readers from the required one at compile time: their value is itself an
    // optional and has has_value(), while a plain string does not. For {"lang":null} the outer
    // result succeeds and the inner optional is empty, giving "none"; for {"lang":"fa"} it gives
    // "fa" with its JSON quotes.
    if constexpr (requires { result.value().has_value(); }) {
      if (!result.value().has_value()) return "none";
      // Dumping through json shows the type as well as the value: an integer 800 read as f64
      // prints as 800.0, while a u64 prints without a point.
      return json(*result.value()).dump();
    } else {
      return json(result.value()).dump();
    }
  };
  if (kind == "text") return render(reader.text(c.key));
  if (kind == "otext") return render(reader.optional_text(c.key));
  if (kind == "f64") return render(reader.optional_f64(c.key));
  if (kind == "f32") return render(reader.optional_f32(c.key));
  return render(reader.optional_u64(c.key));
}

// Ends just after the opening backtick, so each failing row starts with the key: "data` for
// command ...".
constexpr char kPrefix[] = "ERR:invalid args `";

const ArgCase kCases[] = {
    {"text present", R"({"data":"abc","x":1})", "data", "text", R"("abc")", true},
    {"text missing", R"({})", "data", "text", "data` for command `cmd_x`: command cmd_x missing required key data", false},
    {"text from non-object", R"([1,2])", "data", "text", "data` for command `cmd_x`: command cmd_x missing required key data", false},
    {"text null", R"({"data":null})", "data", "text", "data` for command `cmd_x`: invalid type: null, expected a string", false},
    {"text number", R"({"filename":5})", "filename", "text", "filename` for command `cmd_x`: invalid type: integer `5`, expected a string", false},
    {"text float", R"({"data":1.5})", "data", "text", "data` for command `cmd_x`: invalid type: floating point `1.5`, expected a string", false},
    {"text bool", R"({"data":true})", "data", "text", "data` for command `cmd_x`: invalid type: boolean `true`, expected a string", false},
    {"text array", R"({"data":[]})", "data", "text", "data` for command `cmd_x`: invalid type: sequence, expected a string", false},
    {"text object", R"({"data":{}})", "data", "text", "data` for command `cmd_x`: invalid type: map, expected a string", false},
    {"text bytes payload", nullptr, "data", "text", "data` for command `cmd_x`: command cmd_x expected a value for key data but the IPC call used a bytes payload", false},
    {"optional text absent", R"({})", "lang", "otext", "none", true},
    {"optional text null", R"({"lang":null})", "lang", "otext", "none", true},
    {"optional text value", R"({"lang":"fa"})", "lang", "otext", R"("fa")", true},
    {"optional text wrong type", R"({"label":7})", "label", "otext", "label` for command `cmd_x`: invalid type: integer `7`, expected a string", false},
    {"optional text bytes", nullptr, "lang", "otext", "lang` for command `cmd_x`: command cmd_x expected a value for key lang but the IPC call used a bytes payload", false},
    {"f64 integer", R"({"width":800})", "width", "f64", "800.0", true},
    {"f64 fraction", R"({"width":1.25})", "width", "f64", "1.25", true},
    {"f64 absent", R"({})", "width", "f64", "none", true},
    {"f64 text", R"({"width":"800"})", "width", "f64", "width` for command `cmd_x`: invalid type: string \"800\", expected f64", false},
    {"f32 rate text", R"({"rate":"1"})", "rate", "f32", "rate` for command `cmd_x`: invalid type: string \"1\", expected f32", false},
    {"f32 rate value", R"({"rate":1.5})", "rate", "f32", "1.5", true},
    {"u64 value", R"({"total":18446744073709551615})", "total", "u64", "18446744073709551615", true},
    {"u64 zero", R"({"total":0})", "total", "u64", "0", true},
    {"u64 null", R"({"total":null})", "total", "u64", "none", true},
    {"u64 negative", R"({"total":-1})", "total", "u64", "total` for command `cmd_x`: invalid value: integer `-1`, expected u64", false},
    {"u64 fraction", R"({"total":1.5})", "total", "u64", "total` for command `cmd_x`: invalid type: floating point `1.5`, expected u64", false},
    {"u64 whole float", R"({"total":2.0})", "total", "u64", "total` for command `cmd_x`: invalid type: floating point `2.0`, expected u64", false},
    {"u64 text", R"({"total":"9"})", "total", "u64", "total` for command `cmd_x`: invalid type: string \"9\", expected u64", false},
};

TEST(ArgReader, ReadsEveryTypeAndNamesEveryError) {
  for (const ArgCase& c : kCases) {
    std::string want = c.ok ? c.expected : std::string(kPrefix) + c.expected;
    EXPECT_EQ(read(c), want) << c.name;
  }
}

TEST(ArgReader, StringsInReasonsAreEscapedAsJson) {
  // nlohmann reads a braced list of pairs that start with a string as an object, so this is an
  // object with the one member "width".
  json payload = {{"width", "a\"b\n"}};
  ArgReader reader("c", &payload);
  // The quote and the line break in the value must appear as \" and \n, which keeps the message on
  // one line.
  EXPECT_EQ(reader.optional_f64("width").error(),
            "invalid args `width` for command `c`: invalid type: string \"a\\\"b\\n\", expected f64");
}

}  // namespace
}  // namespace orvel::ipc
