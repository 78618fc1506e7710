#include "tapemake/make.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tapecore/buffered_file.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

// The image, without leader, that the text t.lst gives; or its failure as "where: reason".
std::string madeOf(const TempDir& dir, const std::string& text) {
  dir.write("t.lst", text);
  tapemake::MakeState state;
  EXPECT_FALSE(tapemake::openOutput(state, dir / "t.abs", false));
  program::Failure failure = tapemake::addText(state, dir / "t.lst");
  if (failure) {
    tapemake::closeAfterFailure(state);
    return failure.file + ":" + std::to_string(failure.line) + ": " + failure.cause.message();
  }
  EXPECT_FALSE(tapemake::finishOutput(state));
  return dir.read("t.abs");
}

struct CutCase {
  std::string line;     // followed by "001001  000007  \r\n"
  std::string records;  // what the image holds after the lines before it
  std::string reason;   // or why the line is wrong
};

// A line cut by the end of the first buffer that is read, at each of its bytes, gives what it
// gives whole: the listing's lines before it fill the buffer up to the cut, with blanks in front
// of the first to move it, and the line after it is whole again.
TEST(AddText, ALineCutByTheEndOfABufferGivesWhatItGivesWhole) {
  TempDir dir;
  const std::string after = "001001  000007  \r\n";
  const CutCase cases[] = {
      {"001000  000001  AB\r\n", record(01000, {1, 7}), ""},
      {"001000  000002  000003  000004  \r\n", record(01000, {2, 7}), ""},
      {"001000\t000001\r\n", record(01000, {1, 7}), ""},
      {"   # 001000  000001  \r\n", record(01001, {7}), ""},
      {"001000  0000012  \r\n", "", "more than six octal digits"},
      {"200376  000001  \r\n", "", "address 200376 is above 200375"},
      {"001000  00000x  \r\n", "", "not an address and a word in octal"},
  };
  // The lines before, "AAAAAA  WWWWWW  \r\n", at addresses from 0 on: records of 27 words.
  constexpr std::size_t kLineLength = 18, kRoom = 52;
  const std::size_t before = (tapecore::InputFile::kBufferSize - kRoom) / kLineLength;
  std::string lines, image;
  std::vector<std::uint16_t> words;
  for (std::size_t i = 0; i < before; ++i) {
    char line[kLineLength + 1];
    std::snprintf(line, sizeof line, "%06zo  %06zo  \r\n", i, i % 8);
    lines += line;
    words.push_back(static_cast<std::uint16_t>(i % 8));
    if (words.size() < 27 && i + 1 < before) continue;
    image += record(static_cast<std::uint16_t>(i + 1 - words.size()), words);
    words.clear();
  }
  const std::string wrong = (dir / "t.lst") + ":" + std::to_string(before + 1) + ": ";
  for (const CutCase& c : cases) {
    std::string expected = c.reason.empty() ? image + c.records + zeros(20) : wrong + c.reason;
    // The line begins `cut` bytes before the end of the buffer.
    for (std::size_t cut = 0; cut <= c.line.size() + 1; ++cut) {
      std::string blanks(tapecore::InputFile::kBufferSize - lines.size() - cut, ' ');
      EXPECT_TRUE(madeOf(dir, blanks + lines + c.line + after) == expected)
          << '"' << c.line << "\" cut " << cut << " bytes from its beginning";
    }
  }
}

}  // namespace
