// The record copy on inputs built byte by byte, compared with the exact bytes written.
#include "tapejoin/copy.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

struct Copied {
  std::string output;
  bool hadRecords = false;
  std::error_code error;
};

Copied copyBytes(const std::string& input) {
  TempDir dir;
  dir.write("in", input);
  tapecore::TapeByteReader reader;
  tapecore::OutputFile output;
  EXPECT_FALSE(reader.open(dir / "in"));
  EXPECT_FALSE(output.open(dir / "out"));
  Copied result;
  result.error = tapejoin::copyInput(reader, output, result.hadRecords);
  EXPECT_FALSE(output.close());
  result.output = dir.read("out");
  return result;
}

struct CopyCase {
  const char* what;
  std::string input;
  std::string output;
};

TEST(CopyInput, CopiesRecordsBackToBack) {
  const std::string ex = exampleRecord();
  const std::string one = record(0100, {1});
  const CopyCase cases[] = {
      {"the worked example",
       bytes({0, 0, 1, 7, 2, 0, 0, 5, 2, 5, 0, 0, 1, 0, 3, 0, 0, 9, 3, 9, 0, 0, 0, 0, 1, 0}),
       bytes({1, 0, 2, 0, 0, 5, 2, 5, 1, 0, 3, 0, 0, 9, 3, 9})},
      {"leader and trailer dropped", zeros(9) + ex + zeros(20), ex},
      {"no trailer", ex, ex},
      {"odd length, no trailer", zeros(1) + ex, ex},
      {"delimiter rewritten", record(0100, {1}, -1, 0x55), one},
      {"wrong checksum copied unchanged", record(0100, {1}, 0), record(0100, {1}, 0)},
      {"gaps of one to three dropped", one + zeros(1) + ex + zeros(2) + one + zeros(3) + ex,
       one + ex + one + ex},
      {"four zeros end the input", one + zeros(4) + ex, one},
      {"cut inside a record, completed with zeros", bytes({1, 0, 2, 0, 0, 5}),
       bytes({1, 0, 2, 0, 0, 5, 0, 0})},
      {"cut after the count", one + bytes({3}), one + bytes({3}) + zeros(11)},
      {"line ends and other bytes are data", record(015012, {0x0D0A, 0x1AFF, 0xFFFF}),
       record(015012, {0x0D0A, 0x1AFF, 0xFFFF})},
  };
  for (const CopyCase& c : cases) {
    Copied result = copyBytes(c.input);
    EXPECT_FALSE(result.error) << c.what;
    EXPECT_TRUE(result.hadRecords) << c.what;
    EXPECT_EQ(result.output, c.output) << c.what;
  }
}

TEST(CopyInput, CountOf255Is516Bytes) {
  std::vector<std::uint16_t> words(255, 0x0D0A);
  std::string big = record(0, words);
  Copied result = copyBytes(zeros(3) + big + zeros(3) + big);
  EXPECT_EQ(result.output, big + big);
  EXPECT_EQ(big.size(), 516u);
}

TEST(CopyInput, AnInputWithoutRecordsGivesNothing) {
  for (const std::string& input : {std::string(), zeros(1), zeros(2), zeros(1001)}) {
    Copied result = copyBytes(input);
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(result.hadRecords) << input.size();
    EXPECT_EQ(result.output, "");
  }
}

TEST(CopyInput, FailuresComeBack) {
  tapecore::TapeByteReader reader;
  tapecore::OutputFile output;
  bool hadRecords;
  TempDir dir;
  ASSERT_FALSE(reader.open("/proc/self/mem"));
  ASSERT_FALSE(output.open(dir / "out"));
  EXPECT_TRUE(tapejoin::copyInput(reader, output, hadRecords));

  std::string many;
  while (many.size() < 2 * tapecore::OutputFile::kBufferSize)
    many += exampleRecord();
  dir.write("many", many);
  ASSERT_FALSE(reader.open(dir / "many"));
  ASSERT_FALSE(output.open("/dev/full"));
  EXPECT_EQ(tapejoin::copyInput(reader, output, hadRecords), std::errc::no_space_on_device);
}

TEST(WriteZeros, WritesTwenty) {
  TempDir dir;
  tapecore::OutputFile output;
  ASSERT_FALSE(output.open(dir / "z"));
  tapejoin::writeZeros(output);
  ASSERT_FALSE(output.close());
  EXPECT_EQ(dir.read("z"), zeros(20));
}

}  // namespace
