#include "tapemake/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace {

using tapemake::TextLine;

TextLine scanLine(const std::string& text) {
  tapemake::LineScan scan;
  tapemake::scanBytes(scan, text);
  TextLine whole = tapemake::endLine(scan);
  // The same line cut anywhere, as it comes when it runs on from one buffer into the next.
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    tapemake::LineScan parts;
    tapemake::scanBytes(parts, text.substr(0, cut));
    tapemake::scanBytes(parts, text.substr(cut));
    TextLine line = tapemake::endLine(parts);
    EXPECT_TRUE(line.kind == whole.kind && line.cause == whole.cause &&
                line.address == whole.address && line.word == whole.word)
        << '"' << text << "\" cut at " << cut;
  }
  return whole;
}

struct LineCase {
  const char* text;
  TextLine::Kind kind;
  std::uint16_t address;
  std::uint16_t word;
  const char* reason;
};

constexpr auto kWord = TextLine::Kind::word;
constexpr auto kSkipped = TextLine::Kind::skipped;
constexpr auto kWrong = TextLine::Kind::wrong;
constexpr const char* kNotALine = "not an address and a word in octal";

TEST(TextLine, AddressAndWordInOctal) {
  const LineCase cases[] = {
      // tapelist's word lines, with and without printable bytes, CR LF or LF.
      {"017102  051457  S/\r", kWord, 017102, 051457, ""},
      {"000100  000012  ", kWord, 0100, 012, ""},
      {"000100  000012", kWord, 0100, 012, ""},
      // One to six digits, any blanks between, before and after.
      {"7 1", kWord, 7, 1, ""},
      {" \t 1\t\t177777 anything, 12 at all", kWord, 1, 0177777, ""},
      {"177777 0", kWord, 0177777, 0, ""},
      // Past 177777 an address is taken modulo 65536, up to 200375.
      {"200000  000001", kWord, 0, 1, ""},
      {"200375  000001", kWord, 0375, 1, ""},
      // Blank lines and comments.
      {"", kSkipped, 0, 0, ""},
      {" \t\r", kSkipped, 0, 0, ""},
      {"# 000100 000001", kSkipped, 0, 0, ""},
      {"   #", kSkipped, 0, 0, ""},
      // What is no address and word.
      {"000100", kWrong, 0, 0, kNotALine},
      {"000100  ", kWrong, 0, 0, kNotALine},
      {"000100  00001x", kWrong, 0, 0, kNotALine},
      {"000108  000001", kWrong, 0, 0, kNotALine},
      {"x 1 2", kWrong, 0, 0, kNotALine},
      {"1,2", kWrong, 0, 0, kNotALine},
      {"-1 2", kWrong, 0, 0, kNotALine},
      {"1 #2", kWrong, 0, 0, kNotALine},
      {"0000001 1", kWrong, 0, 0, "more than six octal digits"},
      {"1 0000001", kWrong, 0, 0, "more than six octal digits"},
      {"200376 1", kWrong, 0, 0, "address 200376 is above 200375"},
      {"777777 1", kWrong, 0, 0, "address 777777 is above 200375"},
      {"1 200000", kWrong, 0, 0, "word 200000 is above 177777"},
      // Word lines long enough to be taken at once, and near misses of them.
      {"001000  000001  AB\r", kWord, 01000, 1, ""},
      // Every digit in every place of both fields, the largest values at once included.
      {"123456  076543  \r", kWord, 0123456, 076543, ""},
      {"012345  165432  \r", kWord, 012345, 0165432, ""},
      {"200375  177777  \r", kWord, 0375, 0177777, ""},
      {"177777  765432  \r", kWrong, 0, 0, "word 765432 is above 177777"},
      {"767676  000000  \r", kWrong, 0, 0, "address 767676 is above 200375"},
      {"001000  000001\tAB\r", kWord, 01000, 1, ""},
      {"001000\t 000001  AB", kWord, 01000, 1, ""},
      {"000108  000001  AB", kWrong, 0, 0, kNotALine},
      {"001000  000009  AB", kWrong, 0, 0, kNotALine},
      {"001000  00000100 AB", kWrong, 0, 0, "more than six octal digits"},
      {"001000 0000001  AB", kWrong, 0, 0, "more than six octal digits"},
      {"200376  000001  AB", kWrong, 0, 0, "address 200376 is above 200375"},
      {"001000  200000  AB", kWrong, 0, 0, "word 200000 is above 177777"},
      {"001000  000001x AB", kWrong, 0, 0, kNotALine},
      {"001000& 000001  AB", kWrong, 0, 0, kNotALine},
      {"001000 &000001  AB", kWrong, 0, 0, kNotALine},
      {"001000  000001& AB", kWrong, 0, 0, kNotALine},
  };
  for (const LineCase& c : cases) {
    TextLine line = scanLine(c.text);
    EXPECT_EQ(line.kind, c.kind) << '"' << c.text << '"';
    EXPECT_EQ(line.cause ? line.cause.message() : "", c.reason) << '"' << c.text << '"';
    if (c.kind != kWord) continue;
    EXPECT_EQ(line.address, c.address) << '"' << c.text << '"';
    EXPECT_EQ(line.word, c.word) << '"' << c.text << '"';
  }
}

// What scanBytes and endLine make of the line that `bytes` begins with, up to its line feed.
TextLine scannedLine(const std::string& bytes) {
  tapemake::LineScan scan;
  tapemake::scanBytes(scan, bytes.substr(0, bytes.find('\n')));
  return tapemake::endLine(scan);
}

// A line that takeListingLine takes whole ends at its first line feed and gives what the
// scanner gives. tapelist's own lines are taken, and so may be each of them with any one or two
// bytes changed to a digit, a blank, a line feed, '#' or junk, as long as both agree.
TEST(ListingLine, AgreesWithTheScanner) {
  const std::string next = "001000  000001  \r\n";  // so that every line has the bytes looked at
  const std::string listed[] = {"017102  051457  S/\r\n", "000100  000012  \r\n",
                                "200375  177777  \r\n", "000000  100000  a\n"};
  const std::string changes = "0178 \t\r\n#x\xff";
  for (const std::string& line : listed) {
    std::uint16_t address, word;
    std::size_t lineFeed;
    EXPECT_TRUE(tapemake::takeListingLine((line + next).data(), address, word, lineFeed)) << line;
    for (std::size_t first = 0; first < tapemake::kListingLineReach; ++first) {
      for (std::size_t second = first; second < tapemake::kListingLineReach; ++second) {
        for (char one : changes) {
          for (char other : changes) {
            std::string bytes = line + next;
            bytes[first] = one;
            bytes[second] = other;
            if (!tapemake::takeListingLine(bytes.data(), address, word, lineFeed)) continue;
            TextLine scanned = scannedLine(bytes);
            ASSERT_TRUE(lineFeed == bytes.find('\n') && scanned.kind == kWord &&
                        scanned.address == address && scanned.word == word)
                << '"' << bytes.substr(0, bytes.find('\n')) << '"';
          }
        }
      }
    }
  }
}

// Any address up to 200375 and any word in a listing's line are read as the numbers they are.
TEST(ListingLine, ReadsEveryAddressAndWord) {
  std::mt19937 random(17);
  for (std::uint32_t n = 0; n < 0200376 + 0200000; ++n) {
    std::uint32_t address = n <= 0200375 ? n : random() % 0200376;
    std::uint32_t word = n <= 0200375 ? random() % 0200000 : n - 0200376;
    char line[tapemake::kListingLineReach + 1];
    std::snprintf(line, sizeof line, "%06o  %06o  \r\n  ", address, word);
    std::uint16_t takenAddress, takenWord;
    std::size_t lineFeed;
    ASSERT_TRUE(tapemake::takeListingLine(line, takenAddress, takenWord, lineFeed)) << line;
    ASSERT_TRUE(takenAddress == address % 65536 && takenWord == word && lineFeed == 17) << line;
  }
}

}  // namespace
