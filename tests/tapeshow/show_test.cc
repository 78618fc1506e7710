// The record loop on a tape image cut at every length: what the file holds of a record is shown
// alike whether the record is taken from the bytes at hand or byte by byte at the end.
#include "tapeshow/show.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;
using tapeshow::ShowEnd;

struct Shown {
  std::string out;
  tapeshow::ShowResult result;
};

Shown showBytes(const std::string& tape) {
  TempDir dir;
  dir.write("t.abs", tape);
  tapecore::TapeByteReader in;
  tapecore::OutputFile out;
  EXPECT_FALSE(in.open(dir / "t.abs"));
  EXPECT_FALSE(out.open(dir / "out"));
  Shown shown;
  shown.result = tapeshow::showRecords(in, out);
  EXPECT_FALSE(out.close());
  shown.out = dir.read("out");
  return shown;
}

std::string octal(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%06o", value);
  return text;
}

// What the rules give for `held` bytes after the count of a record of these words: nothing
// before the address is whole, then the count line and the whole words, and the checksum line
// once the record is complete.
std::string expectedText(unsigned address, const std::vector<std::uint16_t>& words,
                         unsigned checksum, std::size_t held) {
  if (held < 3) return "";
  std::string text =
      "COUNT = " + octal(unsigned(words.size())) + "   ADDRESS = " + octal(address) + "\n";
  std::size_t whole = std::min(words.size(), (held - 3) / 2);
  for (std::size_t i = 0; i < whole; ++i)
    text += octal(words[i]) + "  ";
  if (held == 2 * words.size() + 5) return text + "\nCHECKSUM = " + octal(checksum) + "\n\n";
  return whole > 0 ? text + "\n" : text;
}

TEST(ShowRecords, EveryCutOfATapeShowsTheWordsBeforeIt) {
  struct Piece {
    unsigned address;
    std::vector<std::uint16_t> words;
    unsigned checksum;
    std::size_t gapBefore;
  };
  const Piece pieces[] = {{01000, {1, 2, 3}, 01006, 3},
                          {0177777, {0177777}, 0123, 0},
                          {0, {7, 0, 0170000, 5, 6}, 0, 2}};
  std::string tape;
  struct Span {
    std::size_t start;  // offset of the count
    const Piece* piece;
  };
  std::vector<Span> spans;
  for (const Piece& p : pieces) {
    tape += zeros(p.gapBefore);
    spans.push_back({tape.size(), &p});
    tape += record(static_cast<std::uint16_t>(p.address), p.words, static_cast<int>(p.checksum));
  }
  for (std::size_t length = 0; length <= tape.size(); ++length) {
    std::string expected;
    ShowEnd end = ShowEnd::endOfData;
    for (const Span& span : spans) {
      if (length <= span.start) break;
      std::size_t held = std::min(length - span.start - 1, 2 * span.piece->words.size() + 5);
      expected += expectedText(span.piece->address, span.piece->words, span.piece->checksum, held);
      if (held < 2 * span.piece->words.size() + 5)
        end = held == 0 ? ShowEnd::badDelimiter : ShowEnd::cutRecord;
    }
    Shown shown = showBytes(tape.substr(0, length));
    EXPECT_EQ(shown.out, expected) << "cut at " << length;
    EXPECT_EQ(shown.result.end, end) << "cut at " << length;
  }
}

}  // namespace
