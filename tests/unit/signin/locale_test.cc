#include <gtest/gtest.h>

#include <string>

#include "base/utf8.h"
#include "shared-signin/src/locale.h"

namespace orvel::signin {
namespace {

TEST(PersianLocale, LanguagePartIsOneOfThePersianCodes) {
  static const struct {
    std::string text;
    bool persian;
  } cases[] = {
      {"fa", true},
      {"fa_IR.UTF-8", true},
      {"FA-ir", true},
      {"Prs_AF", true},
      {"fas", true},
      {"per", true},
      {"pes@latin", true},
      {" fa_IR", true},
      {"\xC2\xA0"
       "fa\xE2\x80\xA8",
       true},  // no-break space and line separator trimmed
      {"fa.UTF-8", true},
      {"", false},
      {"   ", false},
      {"fil_PH", false},
      {"en_US.UTF-8", false},
      {"f", false},
      {"faa", false},
      {"_fa", false},
      {"C", false},
      {"POSIX", false},
      {"de@euro", false},
      // Only ASCII letters are lower-cased: a Kelvin sign or a dotted capital stay as they are.
      {"F\xE2\x84\xAA", false},
      {"\xEF\xBC\xA6"
       "a",
       false},  // full-width F
      {"fa\xff", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_persian_locale(c.text), c.persian) << c.text;
}

TEST(UnicodeText, TrimsWhiteSpaceAndValidates) {
  static const struct {
    std::string text;
    std::string trimmed;
  } cases[] = {
      {"", ""},
      {" \t\n\v\f\r", ""},
      {"\xC2\x85x\xC2\xA0", "x"},
      {"\xE1\x9A\x80"
       "a b\xE2\x80\x8A",
       "a b"},
      {"\xE2\x80\x8B"
       "a",
       "\xE2\x80\x8B"
       "a"},  // zero-width space is not White_Space
      {"\xEF\xBB\xBF"
       "a",
       "\xEF\xBB\xBF"
       "a"},  // nor is the byte order mark
      {" \xff ", "\xff"},
      {"\xE3\x80\x80", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8::trim_white_space(c.text), c.trimmed) << c.text;

  static const struct {
    std::string text;
    bool valid;
  } validity[] = {
      {"", true},          {"a\xC3\xA9", true},     {"\xF4\x8F\xBF\xBF", true},  {"\xC3", false},
      {"\xC0\xAF", false}, {"\xED\xA0\x80", false}, {"\xF4\x90\x80\x80", false}, {"\x80", false},
      {"\xE2\x82", false},
  };
  for (const auto& c : validity) EXPECT_EQ(utf8::is_valid(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace orvel::signin
