// Display widths of the characters people type in file names.
#include "console/text_width.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string encoded(char32_t point) {
  auto byte = [](unsigned value) { return static_cast<char>(value); };
  if (point < 0x80) return {byte(point)};
  if (point < 0x800) return {byte(0xC0 | point >> 6), byte(0x80 | (point & 0x3F))};
  if (point < 0x10000)
    return {byte(0xE0 | point >> 12), byte(0x80 | (point >> 6 & 0x3F)),
            byte(0x80 | (point & 0x3F))};
  return {byte(0xF0 | point >> 18), byte(0x80 | (point >> 12 & 0x3F)),
          byte(0x80 | (point >> 6 & 0x3F)), byte(0x80 | (point & 0x3F))};
}

std::string hex(char32_t point) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(point));
  return text;
}

// Whatever the locale of the run (CI has none set, and an emulated machine may have no locale
// files at all), widths are those of a UTF-8 terminal.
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
      {"a\xe2\x80\x8b"
       "b",
       2},                                          // a zero-width space
      {"a\xc2\xad", 2},                             // a soft hyphen shows
      {"\xd8\x80", 1},                              // a mark before a number shows too
      {"\xe1\x84\x92\xe1\x85\xa1\xe1\x86\xab", 2},  // a Hangul syllable of three jamo
      {"\xe3\x81\x8b\xe3\x82\x99", 2},              // kana and a combining mark that is wide itself
      {"\xe3\x80\x80", 2},                          // the ideographic space
      {"\xe2\x9d\xa4\xef\xb8\x8f", 1},              // a symbol and its emoji selector
      {"\xf3\xa0\x84\x80", 0},                      // a selector beyond the first plane
      {"\xf0\xaf\x80\x80", 2},                      // unassigned in plane 2, wide already
      {"\xcd\xb8", 1},                              // unassigned elsewhere
      {"\xf4\x8f\xbf\xbd", 1},                      // the last private use character
  };
  for (const auto& [text, width] : cases)
    EXPECT_EQ(console::displayWidth(text), width) << text;
}

// The console's table agrees with the C library's wcwidth under C.UTF-8, character by
// character, for every code point that the C library knows, except for the few symbols that
// the C library makes wide and Unicode's width file does not. Where the machine has no C.UTF-8,
// there is nothing to compare with.
TEST(DisplayWidth, AgreesWithTheCLibraryWhereItKnowsTheCharacter) {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  if (!utf8) GTEST_SKIP() << "no C.UTF-8 locale here to compare with";
  locale_t previous = uselocale(utf8);
  int compared = 0;
  std::string disagreements;
  for (char32_t point = 0xA0; point <= 0x10FFFF; ++point) {
    bool widerThere = (point >= 0x3248 && point <= 0x324F) || (point >= 0x4DC0 && point <= 0x4DFF);
    if ((point >= 0xD800 && point <= 0xDFFF) || widerThere) continue;
    int expected = wcwidth(static_cast<wchar_t>(point));
    if (expected < 0) continue;
    ++compared;
    std::string character = encoded(point);
    if (console::characterWidth(character) != expected && disagreements.size() < 400)
      disagreements += " U+" + hex(point) + "=" + std::to_string(expected);
  }
  uselocale(previous);
  freelocale(utf8);
  EXPECT_EQ(disagreements, "");
  EXPECT_GT(compared, 100000);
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
