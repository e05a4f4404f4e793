#include "framework/ipc/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace orvel::framework::ipc {
namespace {

using nlohmann::json;

// The fast path reads texts of 4 KiB and more; leading white space takes a text there unchanged.
std::string large(const std::string& text) { return std::string(5000, ' ') + text; }

TEST(ParseJson, GivesWhatNlohmannGivesOnBothPaths) {
  const std::string big(300000, 'Q');
  const std::string cases[] = {
      R"({"data":")" + big + R"("})",
      R"({"filename":"a.deb","total":18446744073709551615,"signature":"x"})",
      R"({"total":0})",
      R"({"total":-0})",
      R"({"total":-1,"n":-9223372036854775808})",
      R"({"total":18446744073709551616})",
      R"({"total":-9223372036854775809})",
      R"({"width":1.5,"height":1e2,"z":-0.0})",
      R"({"a":1,"a":2,"b":[true,false,null,[{}],"\u00e9\ud83d\ude00\u0000"]})",
      R"([1,2,3])",
      R"("text")",
      // Refused by both.
      "{\"a\":\"\x01\"}",
      "{\"a\":\"\xff\"}",
      R"({"a":"\ud800"})",
      R"({"a":1,})",
      R"({"a":01})",
      R"({"a":1} x)",
      R"({"a":nul})",
      "",
  };
  for (const std::string& text : cases) {
    for (const std::string& form : {text, large(text)}) {
      json expected = json::parse(form, nullptr, false);
      std::optional<json> got = parse_json(form);
      if (expected.is_discarded()) {
        EXPECT_FALSE(got) << form.substr(0, 80);
        continue;
      }
      ASSERT_TRUE(got) << form.substr(0, 80);
      EXPECT_EQ(*got, expected) << form.substr(0, 80);
      // The same value is not enough: unsigned, signed and floating numbers read differently as
      // arguments, so the types must agree member by member.
      EXPECT_EQ(got->dump(), expected.dump());
      if (got->is_object() && got->contains("total")) {
        EXPECT_EQ((*got)["total"].type(), expected["total"].type()) << form.substr(0, 80);
        EXPECT_EQ((*got)["total"].is_number_unsigned(), expected["total"].is_number_unsigned())
            << form.substr(0, 80);
      }
    }
  }
}

}  // namespace
}  // namespace orvel::framework::ipc
