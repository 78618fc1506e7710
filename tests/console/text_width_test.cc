// Display widths of the characters people type in file names.
#include "console/text_width.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Whatever the locale of the run (CI has none set), widths are those of a UTF-8 terminal.
TEST(DisplayWidth, CountsColumnsAsATerminalShowsThem) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"tape.abs", 8},
      {"caf\xc3\xa9", 4},                   // precomposed e with acute
      {"cafe\xcc\x81", 4},                  // e and a combining acute
      {"\xe6\x97\xa5\xe6\x9c\xac.abs", 8},  // two CJK characters
      {"\xf0\x9f\x98\x80", 2},              // an emoji
      {"\xef\xbc\xa1", 2},                  // a fullwidth Latin A
      {"a\xff"
       "b",
       3},  // a byte that is no UTF-8: one mark
  };
  for (const auto& [text, width] : cases)
    EXPECT_EQ(console::displayWidth(text), width) << text;
}

TEST(CharacterWidth, ControlsCannotBeShown) {
  for (const std::string& control :
       {std::string("\x01"), std::string("\x7f"), std::string("\xc2\x85")})
    EXPECT_EQ(console::characterWidth(control), -1);
  EXPECT_EQ(console::characterWidth("\xcc\x81"), 0);
}

TEST(CharacterLength, TakesWholeCharactersAndStrayBytesAlone) {
  const std::string text =
      "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\xc3"
      "b\x80";
  std::vector<std::size_t> lengths;
  for (std::size_t at = 0; at < text.size(); at += lengths.back())
    lengths.push_back(console::characterLength(text, at));
  EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 2, 3, 4, 1, 1, 1}));
}

}  // namespace
