#include "tapecore/load.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace {

using tapecore::AddressRange;
using tapecore::Load;
using tapecore::LoadDetail;

struct Applied {
  std::uint16_t address;
  std::vector<std::uint16_t> words;
};

Load loadOf(const std::vector<Applied>& records, LoadDetail detail = LoadDetail::overlaps) {
  Load load = tapecore::makeLoad(detail);
  for (const Applied& record : records)
    tapecore::loadRecord(load, record.address, record.words);
  return load;
}

// Every range that a next...Range function finds, walked from address 0.
template <typename Next>
std::vector<AddressRange> allRanges(const Load& load, Next next) {
  std::vector<AddressRange> ranges;
  for (auto range = next(load, 0); range; range = next(load, range->last + 1))
    ranges.push_back(*range);
  return ranges;
}

std::vector<AddressRange> loaded(const Load& load) {
  return allRanges(load, tapecore::nextLoadedRange);
}
std::vector<AddressRange> reloaded(const Load& load) {
  return allRanges(load, tapecore::nextReloadedRange);
}

TEST(Load, PutsTheWordsAtTheAddressAndAfter) {
  Load load = loadOf({{01000, {1, 2, 3}}, {02000, {7}}});
  EXPECT_EQ(load.records, 2u);
  EXPECT_EQ(load.wordsApplied, 4u);
  EXPECT_EQ(load.words[01000], 1);
  EXPECT_EQ(load.words[01002], 3);
  EXPECT_EQ(load.words[02000], 7);
  EXPECT_EQ(load.loadedBy[01001], 1u);
  EXPECT_EQ(load.loadedBy[02000], 2u);
  EXPECT_EQ(load.loadedBy[01003], 0u);
  EXPECT_EQ(load.loadedBy[00777], 0u);
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{01000, 01002}, {02000, 02000}}));
  EXPECT_TRUE(reloaded(load).empty());
}

// A word of value 0 is loaded all the same: loading is told by the record, not by the word.
TEST(Load, AZeroWordIsLoaded) {
  Load load = loadOf({{5, {0, 0}}});
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{5, 6}}));
}

TEST(Load, AddressesWrapAt65536) {
  EXPECT_FALSE(tapecore::wrapsAround(0177775, 3));
  EXPECT_TRUE(tapecore::wrapsAround(0177776, 3));
  EXPECT_TRUE(tapecore::wrapsAround(0177777, 255));
  Load load = loadOf({{0177776, {1, 2, 3, 4}}});
  EXPECT_EQ(load.words[0177777], 2);
  EXPECT_EQ(load.words[0], 3);
  EXPECT_EQ(load.words[1], 4);
  EXPECT_EQ(load.loadedBy[1], 1u);
  // The ranges run in address order, so a wrapping record shows at both ends.
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{0, 1}, {0177776, 0177777}}));
  EXPECT_EQ(tapecore::recordsHolding(load, {0, 1}), std::vector<std::uint32_t>{1});
}

TEST(Load, LaterRecordsLoadOverEarlierOnes) {
  // Record 2 loads 000102 with the word it held and 000103 with another; record 3 loads
  // 000200 three times over in all, ending with the word it first held.
  Load load = loadOf({{0100, {1, 2, 3, 4}}, {0102, {3, 9}}, {0200, {5}}, {0200, {6}}, {0200, {5}}});
  EXPECT_EQ(load.words[0102], 3);
  EXPECT_EQ(load.words[0103], 9);
  EXPECT_EQ(load.words[0200], 5);
  EXPECT_EQ(load.loadedBy[0101], 1u);
  EXPECT_EQ(load.loadedBy[0102], 2u);
  EXPECT_EQ(load.loadedBy[0200], 5u);
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{0100, 0103}, {0200, 0200}}));
  EXPECT_EQ(reloaded(load), (std::vector<AddressRange>{{0102, 0103}, {0200, 0200}}));
  EXPECT_EQ(tapecore::changedWords(load, {0102, 0103}), 1u);
  // Loaded with 6 on the way, so it counts although it ends as it began.
  EXPECT_EQ(tapecore::changedWords(load, {0200, 0200}), 1u);
  EXPECT_EQ(tapecore::recordsFirstAndLast(load, {0102, 0103}), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(tapecore::recordsFirstAndLast(load, {0200, 0200}), (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(tapecore::recordsHolding(load, {0100, 0103}), (std::vector<std::uint32_t>{1, 2}));
}

// The records holding a range are those whose words are still there: one loaded over entirely
// holds nothing, and one split by a later record counts once.
TEST(Load, RecordsHoldingARangeAreThoseWhoseWordsRemain) {
  Load load = loadOf({{010, {1, 1}}, {0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}, {3, {3}}, {20, {4}}});
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{0, 012}, {20, 20}}));
  EXPECT_EQ(tapecore::recordsHolding(load, {0, 012}), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(tapecore::recordsFirstAndLast(load, {010, 011}), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(tapecore::changedWords(load, {010, 011}), 2u);
}

TEST(Load, WithoutOverlapsKeepsOnlyWordsAndRecords) {
  Load load = loadOf({{7, {1}}, {7, {2}}}, LoadDetail::words);
  EXPECT_TRUE(load.reloads.empty());
  EXPECT_TRUE(load.firstLoadedBy.empty());
  EXPECT_EQ(load.words[7], 2);
  EXPECT_EQ(load.loadedBy[7], 2u);
}

TEST(Load, RangesReachTheLastAddress) {
  Load load = loadOf({{0, {1}}, {0177777, {2}}});
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{0, 0}, {0177777, 0177777}}));
  Load full = loadOf({{0, std::vector<std::uint16_t>(255, 1)}});
  for (std::uint32_t address = 255; address < tapecore::kMemoryWords; address += 255)
    tapecore::loadRecord(full, static_cast<std::uint16_t>(address),
                         std::vector<std::uint16_t>(255, 1));
  EXPECT_EQ(loaded(full), (std::vector<AddressRange>{{0, 0177777}}));
  // The record at 177777 wraps onto the first record's addresses.
  EXPECT_EQ(reloaded(full), (std::vector<AddressRange>{{0, 0375}}));
}

}  // namespace
