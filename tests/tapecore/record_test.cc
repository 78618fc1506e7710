#include "tapecore/record.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/support/tape_bytes.h"

namespace {

using tapecore::computeChecksum;
using tapecore::formatOctal6;
using tapecore::makeWord;

TEST(MakeWord, FirstByteIsHigh) {
  EXPECT_EQ(makeWord(0x02, 0x00), 512);
  EXPECT_EQ(makeWord(0x00, 0x02), 2);
  EXPECT_EQ(makeWord(0x80, 0x00), 32768);
  EXPECT_EQ(makeWord(0x00, 0x80), 128);
  EXPECT_EQ(makeWord(0xFF, 0xFF), 65535);
}

struct ChecksumCase {
  std::uint16_t address;
  std::vector<std::uint16_t> words;
  std::uint16_t expected;
};

TEST(ComputeChecksum, AddsAddressAndWordsModulo65536) {
  const ChecksumCase cases[] = {
      {512, {1, 2, 3}, 518},  // the worked example
      {65535, {1}, 0},        // 65536 wraps to 0
      {0, {65535, 2}, 1},     // wraps between words
      {65535, {65535, 65535}, 65533},
      {1234, {}, 1234},  // the address alone
  };
  for (const ChecksumCase& c : cases)
    EXPECT_EQ(computeChecksum(c.address, c.words), c.expected);
}

TEST(FormatOctal6, AlwaysSixDigits) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "000000"},     {7, "000007"},     {8, "000010"},     {512, "001000"},
      {65535, "177777"}, {65536, "200000"}, {65789, "200375"}, {262143, "777777"},
  };
  for (auto [value, text] : cases)
    EXPECT_EQ(formatOctal6(value), text) << value;
}

TEST(AppendRecordBytes, LaysOutTheWorkedExample) {
  tapecore::TapeRecord record{3, 0, 512, {1, 2, 3}, 518};
  std::vector<std::uint8_t> out;
  tapecore::appendRecordBytes(out, record);
  EXPECT_EQ(std::string(out.begin(), out.end()), testing_support::exampleRecord());
}

TEST(AppendRecordBytes, CountOf255Is516BytesWithChecksumLast) {
  tapecore::TapeRecord record;
  record.count = 255;
  record.address = 0x1234;
  for (int i = 0; i < 255; ++i)
    record.words.push_back(static_cast<std::uint16_t>(i * 257));
  record.checksum = computeChecksum(record.address, record.words);
  std::vector<std::uint8_t> out;
  tapecore::appendRecordBytes(out, record);
  ASSERT_EQ(out.size(), tapecore::recordLength(255));
  ASSERT_EQ(out.size(), 516u);
  EXPECT_EQ(makeWord(out[514], out[515]), record.checksum);
  EXPECT_EQ(makeWord(out[2], out[3]), 0x1234);
}

}  // namespace
