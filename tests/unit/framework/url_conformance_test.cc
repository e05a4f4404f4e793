// Runs the URL Standard's shared test vectors (web-platform-tests) against the URL parser: every
// parsing case of urltestdata.json and every host case of toascii.json.
#include <gtest/gtest.h>

#include <unicode/uvernum.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "framework/url/url.h"

namespace orvel::url {
namespace {

using nlohmann::json;

// The test vectors sit beside the repository (ORVEL_WPT_DIR, or the folder named at build time).
// A developer's checkout may lack them and the tests then skip; under CI (CI=true) a missing
// folder is a failure, so that the conformance run can never drop out unnoticed.
std::optional<json> load(const std::string& name) {
  const char* dir = std::getenv("ORVEL_WPT_DIR");
  std::filesystem::path path =
      std::filesystem::path(dir != nullptr && *dir != '\0' ? dir : ORVEL_WPT_DIR) / name;
  std::ifstream in(path);
  if (!in) {
    const char* ci = std::getenv("CI");
    if (ci != nullptr && (std::string_view(ci) == "true" || std::string_view(ci) == "1")) {
      ADD_FAILURE() << path << " is missing, and CI requires the URL test vectors";
    }
    return std::nullopt;
  }
  return json::parse(in);
}

// Compares one getter; gives a line describing the difference, or "" when it matches.
std::string compare(const char* getter, const std::string& actual, const json& expected) {
  if (actual == expected.get<std::string>()) return {};
  return std::string(getter) + ": got \"" + actual + "\", want \"" + expected.get<std::string>() +
         "\"\n";
}

TEST(UrlConformance, UrlTestData) {
  std::optional<json> cases = load("urltestdata.json");
  if (!cases) GTEST_SKIP() << "urltestdata.json is not available";

  int total = 0, passed = 0;
  for (const json& c : *cases) {
    if (!c.is_object()) continue;  // Plain strings are comments.
    ++total;
    const std::string input = c["input"].get<std::string>();
    std::optional<Url> url;
    if (c["base"].is_null()) {
      url = Url::parse(input);
    } else {
      url = Url::parse(input, c["base"].get<std::string>());
    }
    std::string problems;
    if (c.value("failure", false)) {
      if (url) problems = "parsed as \"" + url->href() + "\", want failure\n";
    } else if (!url) {
      problems = "failed, want \"" + c["href"].get<std::string>() + "\"\n";
    } else {
      problems += compare("href", url->href(), c["href"]);
      if (c.contains("origin")) problems += compare("origin", url->origin(), c["origin"]);
      problems += compare("protocol", url->protocol(), c["protocol"]);
      problems += compare("username", url->username(), c["username"]);
      problems += compare("password", url->password(), c["password"]);
      problems += compare("host", url->host(), c["host"]);
      problems += compare("hostname", url->hostname(), c["hostname"]);
      problems += compare("port", url->port(), c["port"]);
      problems += compare("pathname", url->pathname(), c["pathname"]);
      problems += compare("search", url->search(), c["search"]);
      problems += compare("hash", url->hash(), c["hash"]);
    }
    if (problems.empty()) {
      ++passed;
    } else {
      ADD_FAILURE() << "input \"" << input << "\" base " << c["base"].dump() << "\n" << problems;
    }
  }
  std::cout << "urltestdata.json: " << passed << " of " << total << " cases pass\n";
  RecordProperty("passed", passed);
  RecordProperty("total", total);
}

// Inputs whose expected results come from the UTS #46 mapping data of Unicode 15.1 and 16.0, while
// ICU before 76 carries Unicode 15.0 data: U+1E9E now maps to U+00DF instead of "ss"; U+04C0,
// U+2183 and U+2F868 changed from disallowed to mapped; U+180E and U+206B from disallowed to
// ignored. With such an ICU these cases may differ; they are reported, not failed.
const std::set<std::string>& older_unicode_data_cases() {
  static const std::set<std::string> cases =
      U_ICU_VERSION_MAJOR_NUM < 76
          ? std::set<std::string>{"look\u180Eout.net", "look\u206Bout.net", "\u04C0.com",
                                  "\U0002F868.com",    "\u2183.com",        "\u1E9E.com",
                                  "\u1E9E.foo.com"}
          : std::set<std::string>{};
  return cases;
}

TEST(UrlConformance, ToAsciiData) {
  std::optional<json> cases = load("toascii.json");
  if (!cases) GTEST_SKIP() << "toascii.json is not available";

  int total = 0, passed = 0;
  std::string known_differences;
  for (const json& c : *cases) {
    if (!c.is_object()) continue;
    ++total;
    const std::string input = c["input"].get<std::string>();
    const std::optional<std::string> want =
        c["output"].is_null() ? std::nullopt : std::optional(c["output"].get<std::string>());
    std::string problems;

    // The Standard's domain-to-ASCII on its own.
    std::optional<std::string> ascii = domain_to_ascii(input);
    if (ascii != want) {
      problems += "domain_to_ascii: got " + (ascii ? "\"" + *ascii + "\"" : "failure") + "\n";
    }

    // The same input as the host of an address, as the vectors are meant to be used.
    std::optional<Url> url = Url::parse("https://" + input + "/x");
    if (!want) {
      if (url) problems += "URL: parsed as \"" + url->href() + "\", want failure\n";
    } else if (!url) {
      problems += "URL: failed\n";
    } else if (url->host() != *want || url->hostname() != *want || url->pathname() != "/x" ||
               url->href() != "https://" + *want + "/x") {
      problems += "URL: got \"" + url->href() + "\"\n";
    }

    if (problems.empty()) {
      ++passed;
    } else if (older_unicode_data_cases().contains(input)) {
      known_differences += "  " + input + ": " + problems;
    } else {
      ADD_FAILURE() << "input \"" << input << "\" want "
                    << (want ? "\"" + *want + "\"" : std::string("failure")) << "\n"
                    << problems;
    }
  }
  std::cout << "toascii.json: " << passed << " of " << total << " cases pass\n";
  if (!known_differences.empty()) {
    std::cout << "differences from ICU " U_ICU_VERSION "'s older Unicode data:\n"
              << known_differences;
  }
  RecordProperty("passed", passed);
  RecordProperty("total", total);
}

}  // namespace
}  // namespace orvel::url
