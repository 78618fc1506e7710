#include "tapecore/record.h"

#include <gtest/gtest.h>

#include <string>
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

// The zeros a span begins with, wherever the first other byte stands in a stride of the search,
// and for spans of zeros only of every length around a stride.
TEST(LeadingZeros, CountsUpToTheFirstByteThatIsNotZero) {
  EXPECT_EQ(tapecore::leadingZeros({}), 0u);
  for (std::size_t length = 0; length < 100; ++length) {
    std::vector<std::uint8_t> bytes(length, 0);
    EXPECT_EQ(tapecore::leadingZeros(bytes), length) << "zeros only, " << length;
    for (std::size_t first = 0; first < length; ++first) {
      for (std::uint8_t value : {1, 0x80, 0xFF}) {
        bytes.assign(length, 0);
        bytes[first] = value;
        if (first + 1 < length) bytes[length - 1] = 7;  // what follows does not count
        EXPECT_EQ(tapecore::leadingZeros(bytes), first) << length << " " << first;
      }
    }
  }
}

// The worked example read field by field, and put back byte for byte.
TEST(ReadRecord, NamesTheFieldsAndPutsThemBack) {
  const std::uint8_t bytes[] = {
      0x03,        // count: 3 words
      0x00,        // delimiter
      0x02, 0x00,  // address 001000
      0x00, 0x01,  // word 1
      0x00, 0x02,  // word 2
      0x00, 0x03,  // word 3
      0x02, 0x06,  // checksum 001006
      0x7F,        // the next record: not read
  };
  tapecore::TapeRecord record = tapecore::readRecord(bytes);
  EXPECT_EQ(record.count, 3);
  EXPECT_EQ(record.delimiter, 0);
  EXPECT_EQ(record.address, 01000);
  ASSERT_EQ(record.words.size(), 3u);
  EXPECT_EQ(record.words[0], 1);
  EXPECT_EQ(record.words[2], 3);
  EXPECT_EQ(std::vector<std::uint16_t>(record.words.begin(), record.words.end()),
            (std::vector<std::uint16_t>{1, 2, 3}));
  EXPECT_EQ(record.checksum, 01006);
  EXPECT_EQ(computeChecksum(record.address, record.words), record.checksum);
  std::vector<std::uint8_t> out(tapecore::recordLength(record.words.size()));
  tapecore::putRecord(out.data(), record);
  EXPECT_EQ(std::string(out.begin(), out.end()), testing_support::exampleRecord());
}

// 255 words of two bytes each, the high one first, with the checksum the last two bytes.
TEST(ReadRecord, CountOf255Is516BytesWithChecksumLast) {
  std::vector<std::uint16_t> words;
  for (int i = 0; i < 255; ++i)
    words.push_back(static_cast<std::uint16_t>(i * 257 + 1));
  std::string text = testing_support::record(0x1234, words, 0xBEEF, 9);
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  ASSERT_EQ(bytes.size(), tapecore::recordLength(255));
  ASSERT_EQ(tapecore::kMaxRecordLength, 516u);
  tapecore::TapeRecord record = tapecore::readRecord(bytes);
  EXPECT_EQ(record.delimiter, 9);
  EXPECT_EQ(record.address, 0x1234);
  EXPECT_EQ(record.checksum, 0xBEEF);
  EXPECT_EQ(std::vector<std::uint16_t>(record.words.begin(), record.words.end()), words);
  EXPECT_EQ(record.words.high(254), (254 * 257 + 1) >> 8);
  EXPECT_EQ(record.words.low(254), (254 * 257 + 1) & 0xFF);
  std::vector<std::uint8_t> again(bytes.size() + 1, 0xEE);
  EXPECT_EQ(tapecore::putRecord(again.data(), record), again.data() + bytes.size());
  EXPECT_EQ(again.back(), 0xEE);
  again.pop_back();
  EXPECT_EQ(again, bytes);
}

// How far the first bytes of a record of 2 words (10 bytes) reach, at every length.
TEST(ReachOf, TellsWhichFieldsTheBytesHold) {
  struct Case {
    std::uint64_t bytes;
    bool delimiter, address;
    std::size_t words;
    bool checksumBegun, whole;
  };
  const Case cases[] = {
      {0, false, false, 0, false, false}, {1, false, false, 0, false, false},
      {2, true, false, 0, false, false},  {3, true, false, 0, false, false},
      {4, true, true, 0, false, false},   {5, true, true, 0, false, false},
      {6, true, true, 1, false, false},   {7, true, true, 1, false, false},
      {8, true, true, 2, false, false},   {9, true, true, 2, true, false},
      {10, true, true, 2, true, true},    {4000, true, true, 2, true, true},
  };
  for (const Case& c : cases) {
    tapecore::RecordReach reach = tapecore::reachOf(2, c.bytes);
    EXPECT_EQ(reach.delimiter, c.delimiter) << c.bytes;
    EXPECT_EQ(reach.address, c.address) << c.bytes;
    EXPECT_EQ(reach.words, c.words) << c.bytes;
    EXPECT_EQ(reach.checksumBegun, c.checksumBegun) << c.bytes;
    EXPECT_EQ(reach.whole, c.whole) << c.bytes;
  }
}

}  // namespace
