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

// C0, DEL and C1, encoded or a lone byte, are controls; printable characters whose bytes fall
// in the C1 range as continuation bytes are not.
TEST(IsControl, KnowsC0C1AndDelete) {
  const std::pair<std::string, bool> cases[] = {
      {"\x01", true},          {"\x1b", true},      {"\x7f", true},
      {"\xc2\x85", true},      {"\xc2\x9b", true},  {"\x9b", true},
      {"\x80", true},          {"\x9f", true},      {"a", false},
      {"\xc2\xa0", false},     {"\xa0", false},     {"\xc4\x81", false},
      {"\xe2\x80\x9c", false},  // a quotation mark whose last bytes are 0x80 and 0x9C
      {"\xe6\x97\xa5", false}, {"\xc3\xa9", false},
  };
  for (const auto& [character, control] : cases) {
    EXPECT_EQ(console::isControl(character), control) << character;
    EXPECT_EQ(console::characterWidth(character) < 0, control) << character;
  }
  EXPECT_EQ(console::characterWidth("\xcc\x81"), 0);
  EXPECT_TRUE(
      console::holdsControl("z\xc2\x9b"
                            "2Jz.abs"));
  EXPECT_TRUE(console::holdsControl("\xe0\x80\x9b"));  // an overlong ESC is three stray bytes
  EXPECT_FALSE(console::holdsControl("caf\xc3\xa9 \xc4\x81\xe2\x80\x9c\xff.abs"));
}

TEST(CharacterLength, TakesWholeCharactersAndStrayBytesAlone) {
  const std::string text =
      "a\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80\xc3"
      "b\x80"
      "\xe0\x80\x9b"      // overlong
      "\xed\xa0\x80"      // a surrogate
      "\xf4\x90\x80\x80"  // beyond U+10FFFF
      "\xed\x9f\xbf";     // U+D7FF
  std::vector<std::size_t> lengths, starts;
  for (std::size_t at = 0; at < text.size(); at += lengths.back()) {
    lengths.push_back(console::characterLength(text, at));
    starts.push_back(at);
  }
  EXPECT_EQ(lengths,
            (std::vector<std::size_t>{1, 2, 3, 4, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 3}));
  // Backwards, the same characters.
  for (std::size_t i = starts.size() - 1; i > 0; --i)
    EXPECT_EQ(console::characterStart(text, starts[i]), starts[i - 1]) << i;
}

TEST(WholeCharactersLength, KeepsBackACharacterCutOffAtTheEnd) {
  const std::pair<std::string, std::size_t> cases[] = {
      {"", 0},
      {"ab", 2},
      {"a\xc3", 1},
      {"a\xe6\x97", 1},
      {"a\xf0\x9f\x98", 1},
      {"a\xe6\x97\xa5", 4},
      {"a\xf0\x9f\x98\x80", 5},
      {"a\xe0\x80", 3},  // no character can begin E0 80: nothing to wait for
      {"a\x80", 2},
  };
  for (const auto& [text, length] : cases)
    EXPECT_EQ(console::wholeCharactersLength(text), length) << text;
}

}  // namespace
