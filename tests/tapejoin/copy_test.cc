// The record copy on inputs built byte by byte, compared with the exact bytes written.
#include "tapejoin/copy.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

// What one copy gives back: the bytes found in the output file after it was closed, the flags and
// offset copyInput filled in, and the error it returned, where a value that tests false means
// success.
struct Copied {
  std::string output;
  tapejoin::CopyOutcome outcome;
  std::error_code error;
};

// Runs copyInput from file to file in a directory of its own. The output is closed before it is
// read back, because bytes may still wait in its buffer until then. Failures to open or close are
// reported here, but the copy's own error is handed to the caller to judge.
Copied copyBytes(const std::string& input) {
  TempDir dir;
  dir.write("in", input);
  tapecore::TapeByteReader reader;
  tapecore::OutputFile output;
  EXPECT_FALSE(reader.open(dir / "in"));
  EXPECT_FALSE(output.open(dir / "out"));
  Copied result;
  result.error = tapejoin::copyInput(reader, output, result.outcome);
  EXPECT_FALSE(output.close());
  result.output = dir.read("out");
  return result;
}

// The same copy into a pipe, which the output buffers in smaller pieces than a file.
std::string copyToPipe(const std::string& input) {
  TempDir dir;
  dir.write("in", input);
  int ends[2];
  EXPECT_EQ(pipe(ends), 0);
  std::string piped;
  // The pipe is emptied by a second thread while the copy runs: a pipe holds only a limited
  // amount, so without a reader a large copy would block in its write and never return.
  std::thread drain([&] {
    char chunk[4096];
    for (ssize_t n; (n = read(ends[0], chunk, sizeof chunk)) > 0;)
      piped.append(chunk, static_cast<std::size_t>(n));
    close(ends[0]);
  });
  tapecore::TapeByteReader reader;
  tapecore::OutputFile output;
  tapejoin::CopyOutcome outcome;
  EXPECT_FALSE(reader.open(dir / "in"));
  output.attach(ends[1]);
  EXPECT_FALSE(tapejoin::copyInput(reader, output, outcome));
  // This has to come before the join. The thread's read returns 0 only when the write end is
  // closed, so joining first would wait forever.
  EXPECT_FALSE(output.close());
  drain.join();
  return piped;
}

// One row of the table below. cutOff and leftAfter default to the ordinary ending, so only rows
// that end otherwise spell them out.
struct CopyCase {
  const char* what;
  std::string input;
  std::string output;
  bool cutOff = false;
  int leftAfter = -1;  // where the zeros begin behind which records are left, if any
};

// A record takes 6 + 2 * count bytes: count, delimiter, two of address, the words, two of
// checksum. In the worked example that is 2 zeros + 8 + 2 zeros + 8, so the four zeros begin at
// 20. A record cut off is filled up with zeros to its full length: a lone count of 3 promises 12
// bytes and so gains 11.
TEST(CopyInput, CopiesRecordsBackToBack) {
  const std::string ex = exampleRecord();
  const std::string one = record(0100, {1});
  const CopyCase cases[] = {
      {"the worked example",
       bytes({0, 0, 1, 7, 2, 0, 0, 5, 2, 5, 0, 0, 1, 0, 3, 0, 0, 9, 3, 9, 0, 0, 0, 0, 1, 0}),
       bytes({1, 0, 2, 0, 0, 5, 2, 5, 1, 0, 3, 0, 0, 9, 3, 9}), false, 20},
      {"leader and trailer dropped", zeros(9) + ex + zeros(20), ex},
      {"no trailer", ex, ex},
      {"odd length, ending at the record's last byte", zeros(1) + ex, ex},
      {"delimiter rewritten", record(0100, {1}, -1, 0x55), one},
      {"wrong checksum copied unchanged", record(0100, {1}, 0), record(0100, {1}, 0)},
      {"gaps of one to three dropped", one + zeros(1) + ex + zeros(2) + one + zeros(3) + ex,
       one + ex + one + ex},
      {"four zeros end the input", one + zeros(4) + ex, one, false, 8},
      {"a record far behind them is found", one + zeros(4) + zeros(200000) + ex, one, false, 8},
      {"zeros only behind them leave nothing", one + zeros(4) + zeros(200000), one},
      {"gaps before the four do not count", one + zeros(3) + one + zeros(5) + bytes({9}), one + one,
       false, 19},
      {"three zeros and the end of the file", one + zeros(3), one},
      {"cut inside a record, even length", bytes({1, 0, 2, 0, 0, 5}),
       bytes({1, 0, 2, 0, 0, 5, 0, 0}), true},
      {"cut inside a record, odd length", zeros(1) + bytes({1, 0, 2, 0, 0, 5}),
       bytes({1, 0, 2, 0, 0, 5, 0, 0}), true},
      {"cut one byte short, odd length", zeros(2) + ex.substr(0, 11), ex.substr(0, 11) + zeros(1),
       true},
      {"cut after the count", one + bytes({3}), one + bytes({3}) + zeros(11), true},
      {"cut after a gap", one + zeros(2) + bytes({3, 0, 1}), one + bytes({3, 0, 1}) + zeros(9),
       true},
      {"line ends and other bytes are data", record(015012, {0x0D0A, 0x1AFF, 0xFFFF}),
       record(015012, {0x0D0A, 0x1AFF, 0xFFFF})},
  };
  for (const CopyCase& c : cases) {
    Copied result = copyBytes(c.input);
    EXPECT_FALSE(result.error) << c.what;
    EXPECT_TRUE(result.outcome.hadRecords) << c.what;
    EXPECT_EQ(result.outcome.cutOff, c.cutOff) << c.what;
    EXPECT_EQ(result.outcome.recordsLeft, c.leftAfter >= 0) << c.what;
    // The offset is compared only where records are left; -1 in the table stands for none, since 0
    // would be a possible offset.
    if (c.leftAfter >= 0) {
      EXPECT_EQ(result.outcome.endedAt, unsigned(c.leftAfter)) << c.what;
    }
    EXPECT_EQ(result.output, c.output) << c.what;
  }
}

// Thousands of records of every length, with gaps of up to three zeros and delimiters that are
// not 0, so that records cross the reader's buffer; shifting the input by a leader of 0 to 63
// bytes cuts records and gaps there at every place, where they are taken byte by byte.
TEST(CopyInput, AgreesWithTheRecordsOnALargeInput) {
  // A fixed seed, so a failure comes back with the same bytes on the next run.
  std::mt19937 random(13);
  std::string records, expected;
  while (records.size() < 200000) {
    std::vector<std::uint16_t> words(random() % 255 + 1);
    for (auto& word : words)
      word = static_cast<std::uint16_t>(random());
    auto address = static_cast<std::uint16_t>(random());
    auto checksum = static_cast<int>(random() % 65536);
    // At least three delimiters in four are 0 and the rest random. The expected record leaves the
    // delimiter at its default, so the copy must rewrite those that differ.
    auto delimiter = static_cast<std::uint8_t>(random() % 4 == 0 ? random() : 0);
    records += record(address, words, checksum, delimiter) + zeros(random() % 4);
    expected += record(address, words, checksum);
  }
  for (std::size_t leader = 0; leader < 64; ++leader) {
    Copied result = copyBytes(zeros(leader) + records + zeros(4) + exampleRecord());
    EXPECT_FALSE(result.error);
    EXPECT_FALSE(result.outcome.cutOff);
    // Compared inside ASSERT_TRUE so that a mismatch does not print two strings of over 200000
    // bytes, and the first leader that fails ends the test.
    ASSERT_TRUE(result.output == expected) << "leader " << leader;
  }
  EXPECT_TRUE(copyToPipe(zeros(3) + records) == expected) << "through a pipe";
}

// The largest count a byte can hold: 6 + 2 * 255 = 516. The words are made of carriage returns and
// line feeds, which must pass through unchanged.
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
    EXPECT_FALSE(result.outcome.hadRecords) << input.size();
    EXPECT_FALSE(result.outcome.cutOff) << input.size();
    EXPECT_EQ(result.output, "");
  }
}

TEST(CopyInput, FailuresComeBack) {
  tapecore::TapeByteReader reader;
  tapecore::OutputFile output;
  tapejoin::CopyOutcome outcome;
  TempDir dir;
  // Opening this file succeeds, but reading it at offset 0 fails, so the error has to come from
  // the copy and not from open.
  ASSERT_FALSE(reader.open("/proc/self/mem"));
  ASSERT_FALSE(output.open(dir / "out"));
  EXPECT_TRUE(tapejoin::copyInput(reader, output, outcome));

  std::string many;
  // More than the output can buffer, so the copy itself has to write and meet the full device,
  // rather than leaving the error to close.
  while (many.size() < 2 * tapecore::OutputFile::kBufferSize)
    many += exampleRecord();
  dir.write("many", many);
  ASSERT_FALSE(reader.open(dir / "many"));
  ASSERT_FALSE(output.open("/dev/full"));
  EXPECT_EQ(tapejoin::copyInput(reader, output, outcome), std::errc::no_space_on_device);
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
