#include "tapemake/build.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

// The bytes that the words, added in turn, give in records of at most `perRecord` words.
std::string built(const std::vector<std::pair<std::uint16_t, std::uint16_t>>& words,
                  std::size_t perRecord) {
  TempDir dir;
  tapecore::OutputFile output;
  EXPECT_FALSE(output.open(dir / "out.abs"));
  tapemake::RecordBuilder builder;
  builder.wordsPerRecord = perRecord;
  for (auto [address, word] : words)
    tapemake::addWord(builder, address, word, output);
  tapemake::endRecord(builder, output);
  EXPECT_FALSE(output.close());
  return dir.read("out.abs");
}

TEST(RecordBuilder, FollowingAddressesMakeOneRecord) {
  EXPECT_EQ(built({{01000, 1}, {01001, 2}, {01002, 3}}, 27), exampleRecord());
  EXPECT_EQ(built({}, 27), "");
}

TEST(RecordBuilder, ABreakInTheAddressesBeginsTheNextRecord) {
  // Back, forward and the same address again are all breaks.
  EXPECT_EQ(built({{010, 1}, {011, 2}, {020, 3}, {017, 4}, {017, 5}}, 27),
            record(010, {1, 2}) + record(020, {3}) + record(017, {4}) + record(017, {5}));
}

TEST(RecordBuilder, AFullRecordBeginsTheNext) {
  EXPECT_EQ(built({{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}}, 2),
            record(0, {1, 2}) + record(2, {3, 4}) + record(4, {5}));
  std::vector<std::pair<std::uint16_t, std::uint16_t>> many;
  for (std::uint16_t i = 0; i < 256; ++i)
    many.emplace_back(i, i);
  std::vector<std::uint16_t> first(255);
  for (std::uint16_t i = 0; i < 255; ++i)
    first[i] = i;
  EXPECT_EQ(built(many, 255), record(0, first) + record(255, {255}));
}

// Addresses follow one another modulo 65536, so a record runs on from 177777 to 000000, with
// the checksum of its address and words.
TEST(RecordBuilder, AddressesFollowModulo65536) {
  EXPECT_EQ(built({{0177777, 1}, {0, 2}}, 27), record(0177777, {1, 2}));
}

// A record that was written is not continued, not even by a word at the address after it.
TEST(RecordBuilder, AWrittenRecordIsNotContinued) {
  TempDir dir;
  tapecore::OutputFile output;
  ASSERT_FALSE(output.open(dir / "out.abs"));
  tapemake::RecordBuilder builder;
  tapemake::addWord(builder, 01000, 1, output);
  tapemake::endRecord(builder, output);
  tapemake::addWord(builder, 01001, 2, output);
  tapemake::endRecord(builder, output);
  EXPECT_FALSE(output.close());
  EXPECT_EQ(dir.read("out.abs"), record(01000, {1}) + record(01001, {2}));
}

}  // namespace
