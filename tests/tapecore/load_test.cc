#include "tapecore/load.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "tapecore/scanner.h"

namespace {

using tapecore::AddressRange;
using tapecore::Load;
using tapecore::LoadDetail;

struct Applied {
  std::uint16_t address;
  std::vector<std::uint16_t> words;
};

std::unique_ptr<Load> loadOf(const std::vector<Applied>& records,
                             LoadDetail detail = LoadDetail::records) {
  auto load = std::make_unique<Load>(detail);
  for (const Applied& record : records)
    load->apply(record.address, record.words);
  return load;
}

// Every range that nextLoadedRange (with `again`: nextReloadedRange) finds, from address 0.
std::vector<AddressRange> allRanges(const Load& load, bool again) {
  std::vector<AddressRange> ranges;
  auto next = [&](std::uint32_t from) {
    return again ? load.nextReloadedRange(from) : load.nextLoadedRange(from);
  };
  for (auto range = next(0); range; range = next(range->last + 1u))
    ranges.push_back(*range);
  return ranges;
}

std::vector<AddressRange> loaded(const Load& load) {
  return allRanges(load, false);
}
std::vector<AddressRange> reloaded(const Load& load) {
  return allRanges(load, true);
}

// The records of a range, its pieces joined; each piece is checked to be in increasing order
// and no longer than a piece may be.
std::vector<std::uint32_t> recordsOf(const Load& load, AddressRange range,
                                     tapecore::RangeRecords which) {
  std::vector<std::uint32_t> joined;
  auto take = [&](std::span<const std::uint32_t> piece) {
    EXPECT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), Load::kRecordPiece);
    EXPECT_TRUE(std::is_sorted(piece.begin(), piece.end()));
    EXPECT_TRUE(joined.empty() || joined.back() < piece.front());
    joined.insert(joined.end(), piece.begin(), piece.end());
  };
  load.forEachRecordPiece(range, which, take);
  return joined;
}
std::vector<std::uint32_t> holding(const Load& load, AddressRange range) {
  return recordsOf(load, range, tapecore::RangeRecords::holding);
}
std::vector<std::uint32_t> firstAndLast(const Load& load, AddressRange range) {
  return recordsOf(load, range, tapecore::RangeRecords::firstAndLast);
}

// The records of a load worked out the plain way, word by word into tables of its own.
struct Reference {
  std::vector<std::uint32_t> first = std::vector<std::uint32_t>(tapecore::kMemoryWords, 0);
  std::vector<std::uint32_t> last = std::vector<std::uint32_t>(tapecore::kMemoryWords, 0);
  std::uint32_t records = 0;

  void apply(const Applied& record) {
    ++records;
    for (std::size_t i = 0; i < record.words.size(); ++i) {
      std::size_t address = (record.address + i) % tapecore::kMemoryWords;
      if (first[address] == 0) first[address] = records;
      last[address] = records;
    }
  }
  std::vector<std::uint32_t> of(AddressRange range, bool firstToo) const {
    std::vector<std::uint32_t> records;
    for (std::uint32_t address = range.first; address <= range.last; ++address) {
      if (last[address] != 0) records.push_back(last[address]);
      if (firstToo && first[address] != 0) records.push_back(first[address]);
    }
    std::sort(records.begin(), records.end());
    records.erase(std::unique(records.begin(), records.end()), records.end());
    return records;
  }
};

TEST(Load, PutsTheWordsAtTheAddressAndAfter) {
  std::unique_ptr<Load> held = loadOf({{01000, {1, 2, 3}}, {02000, {7}}});
  const Load& load = *held;
  EXPECT_EQ(load.records(), 2u);
  EXPECT_EQ(load.wordsApplied(), 4u);
  EXPECT_EQ(load.word(01000), 1);
  EXPECT_EQ(load.word(01002), 3);
  EXPECT_EQ(load.word(02000), 7);
  EXPECT_EQ(load.loadedBy(01001), 1u);
  EXPECT_EQ(load.loadedBy(02000), 2u);
  EXPECT_EQ(load.loadedBy(01003), 0u);
  EXPECT_EQ(load.loadedBy(00777), 0u);
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{01000, 01002}, {02000, 02000}}));
  EXPECT_TRUE(reloaded(load).empty());
}

// A word of value 0 is loaded all the same: loading is told by the record, not by the word.
TEST(Load, AZeroWordIsLoaded) {
  std::unique_ptr<Load> held = loadOf({{5, {0, 0}}});
  const Load& load = *held;
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{5, 6}}));
}

TEST(Load, AddressesWrapAt65536) {
  EXPECT_FALSE(tapecore::wrapsAround(0177775, 3));
  EXPECT_TRUE(tapecore::wrapsAround(0177776, 3));
  EXPECT_TRUE(tapecore::wrapsAround(0177777, 255));
  std::unique_ptr<Load> held = loadOf({{0177776, {1, 2, 3, 4}}});
  const Load& load = *held;
  EXPECT_EQ(load.word(0177777), 2);
  EXPECT_EQ(load.word(0), 3);
  EXPECT_EQ(load.word(1), 4);
  EXPECT_EQ(load.loadedBy(1), 1u);
  // The ranges run in address order, so a wrapping record shows at both ends.
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{0, 1}, {0177776, 0177777}}));
  EXPECT_EQ(holding(load, {0, 1}), std::vector<std::uint32_t>{1});
}

TEST(Load, LaterRecordsLoadOverEarlierOnes) {
  // Record 2 loads 000102 with the word it held and 000103 with another; record 3 loads
  // 000200 three times over in all, ending with the word it first held.
  std::unique_ptr<Load> held =
      loadOf({{0100, {1, 2, 3, 4}}, {0102, {3, 9}}, {0200, {5}}, {0200, {6}}, {0200, {5}}});
  const Load& load = *held;
  EXPECT_EQ(load.word(0102), 3);
  EXPECT_EQ(load.word(0103), 9);
  EXPECT_EQ(load.word(0200), 5);
  EXPECT_EQ(load.loadedBy(0101), 1u);
  EXPECT_EQ(load.loadedBy(0102), 2u);
  EXPECT_EQ(load.loadedBy(0200), 5u);
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{0100, 0103}, {0200, 0200}}));
  EXPECT_EQ(reloaded(load), (std::vector<AddressRange>{{0102, 0103}, {0200, 0200}}));
  EXPECT_EQ(load.changedWords({0102, 0103}), 1u);
  // Loaded with 6 on the way, so it counts although it ends as it began.
  EXPECT_EQ(load.changedWords({0200, 0200}), 1u);
  EXPECT_EQ(firstAndLast(load, {0102, 0103}), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(firstAndLast(load, {0200, 0200}), (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(holding(load, {0100, 0103}), (std::vector<std::uint32_t>{1, 2}));
}

// The records holding a range are those whose words are still there: one loaded over entirely
// holds nothing, and one split by a later record counts once.
TEST(Load, RecordsHoldingARangeAreThoseWhoseWordsRemain) {
  std::unique_ptr<Load> held =
      loadOf({{010, {1, 1}}, {0, {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2}}, {3, {3}}, {20, {4}}});
  const Load& load = *held;
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{0, 012}, {20, 20}}));
  EXPECT_EQ(holding(load, {0, 012}), (std::vector<std::uint32_t>{2, 3}));
  EXPECT_EQ(firstAndLast(load, {010, 011}), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(load.changedWords({010, 011}), 2u);
}

TEST(Load, WithoutRecordsKeepsOnlyTheWords) {
  std::unique_ptr<Load> held = loadOf({{7, {1}}, {7, {2}}}, LoadDetail::words);
  const Load& load = *held;
  EXPECT_TRUE(load.isLoaded(7));
  EXPECT_FALSE(load.isLoaded(6));
  EXPECT_EQ(load.word(7), 2);
  EXPECT_EQ(load.loadedBy(7), 0u);
  EXPECT_FALSE(load.loadedAgain(7));
}

// What apply returns is the checksum the record must carry, wrapping at 65536 as addresses do.
TEST(Load, ApplyGivesTheChecksumOfTheRecord) {
  const Applied cases[] = {
      {01000, {1, 2, 3}},
      {0177777, {1}},
      {0, {0177777, 2}},
      {0177770, std::vector<std::uint16_t>(30, 0177777)},
  };
  for (const Applied& c : cases) {
    Load load(LoadDetail::words);
    EXPECT_EQ(load.apply(c.address, c.words), tapecore::computeChecksum(c.address, c.words));
    Load kept(LoadDetail::records);
    EXPECT_EQ(kept.apply(c.address, c.words), tapecore::computeChecksum(c.address, c.words));
  }
}

TEST(Load, SameWordsComparesWordsAndWhatIsLoaded) {
  std::unique_ptr<Load> a = loadOf({{01000, {1, 2, 3}}}, LoadDetail::words);
  EXPECT_TRUE(a->sameWords(*loadOf({{01001, {2, 3}}, {01000, {1}}}, LoadDetail::words)));
  EXPECT_FALSE(a->sameWords(*loadOf({{01000, {1, 2, 4}}}, LoadDetail::words)));
  // A word of 0 loaded differs from nothing loaded.
  EXPECT_FALSE(a->sameWords(*loadOf({{01000, {1, 2, 3}}, {0, {0}}}, LoadDetail::words)));
}

// The first loads are kept in a short list while they are few and in tables beyond that; both
// give the same records. Every other address first, one record each, then all of them again.
TEST(Load, FirstLoadsAreTheSameFewOrMany) {
  for (std::uint32_t step : {2048u, 2u}) {  // 32 first loads, then 32768
    Load load(LoadDetail::records);
    for (std::uint32_t address = 0; address < tapecore::kMemoryWords; address += step)
      load.apply(static_cast<std::uint16_t>(address), std::vector<std::uint16_t>{1});
    std::uint64_t before = load.records();
    for (std::uint32_t address = 0; address < tapecore::kMemoryWords; address += 255)
      load.apply(static_cast<std::uint16_t>(address), std::vector<std::uint16_t>(255, 1));
    for (std::uint32_t address : {0u, 1u, 2u, 0177776u, 0177777u}) {
      bool early = address % step == 0;
      std::uint32_t expected = early ? address / step + 1 : before + address / 255 + 1;
      EXPECT_EQ(load.firstLoadedBy(address), expected) << step << " " << address;
      EXPECT_EQ(load.loadedAgain(address), early || address < 0375) << step << " " << address;
    }
    EXPECT_EQ(load.changedWords({0, 0177777}), 0u);
    EXPECT_EQ(firstAndLast(load, {0, 0}),
              (std::vector<std::uint32_t>{1, static_cast<std::uint32_t>(load.records())}));
  }
}

// The records of a range, taken a piece at a time, are those of the plain walk, whatever the
// order the records loaded their addresses in: random records, and one-word records over all of
// memory twice, the second time in random order, so that a range's list is 131072 long and
// comes in many pieces. Each range found, and ranges that begin and end anywhere.
TEST(Load, RecordsOfARangeAreThoseOfThePlainWalk) {
  std::mt19937 random(7);
  std::vector<Applied> scattered;
  for (int i = 0; i < 3000; ++i)
    scattered.push_back(
        {static_cast<std::uint16_t>(random()), std::vector<std::uint16_t>(random() % 40 + 1, 1)});
  std::vector<Applied> twice;
  std::vector<std::uint16_t> order(tapecore::kMemoryWords);
  for (std::uint32_t address = 0; address < tapecore::kMemoryWords; ++address)
    twice.push_back({order[address] = static_cast<std::uint16_t>(address), {1}});
  std::shuffle(order.begin(), order.end(), random);
  for (std::uint16_t address : order)
    twice.push_back({address, {2}});
  for (const auto& records : {scattered, twice}) {
    auto load = loadOf(records);
    Reference reference;
    for (const Applied& record : records)
      reference.apply(record);
    for (bool firstToo : {false, true}) {
      std::vector<AddressRange> ranges = firstToo ? reloaded(*load) : loaded(*load);
      for (int i = 0; i < 50; ++i) {
        auto a = static_cast<std::uint16_t>(random()), b = static_cast<std::uint16_t>(random());
        ranges.push_back({std::min(a, b), std::max(a, b)});
      }
      ranges.push_back({0, 0177777});
      for (AddressRange range : ranges) {
        std::vector<std::uint32_t> records = recordsOf(
            *load, range,
            firstToo ? tapecore::RangeRecords::firstAndLast : tapecore::RangeRecords::holding);
        ASSERT_EQ(records, reference.of(range, firstToo)) << range.first << "-" << range.last;
      }
    }
  }
}

// Numbers past 65535 keep their high bits, in the last loaders and the first alike, and the
// addresses loaded before them keep their smaller numbers.
TEST(Load, RecordNumbersPassSixteenBits) {
  const std::vector<std::uint16_t> one{1};
  for (std::uint32_t step : {2048u, 2u}) {  // first loads as a few entries, then in tables
    Load load(LoadDetail::records);
    for (std::uint32_t address = 0; address < tapecore::kMemoryWords; address += step)
      load.apply(static_cast<std::uint16_t>(address), one);
    auto spread = static_cast<std::uint32_t>(load.records());
    while (load.records() < 70000)
      load.apply(1, one);
    load.apply(3, one);
    EXPECT_EQ(load.loadedBy(0), 1u) << step;
    EXPECT_EQ(load.loadedBy(1), 70000u) << step;
    EXPECT_EQ(load.loadedBy(3), 70001u) << step;
    EXPECT_EQ(load.firstLoadedBy(1), spread + 1) << step;
    EXPECT_EQ(load.firstLoadedBy(3), 70001u) << step;
    EXPECT_EQ(holding(load, {0, 1}), (std::vector<std::uint32_t>{1, 70000}));
    EXPECT_EQ(firstAndLast(load, {1, 1}), (std::vector<std::uint32_t>{spread + 1, 70000}));
  }
}

// A record that first loads many pieces at once, just as the entries reach their limit, and
// the tables that take over after it.
TEST(Load, ARecordOfManyFirstLoadsAtTheLimit) {
  Load load(LoadDetail::records);
  for (std::uint32_t address = 0; address < 2 * 8192; address += 2)
    load.apply(static_cast<std::uint16_t>(address), std::vector<std::uint16_t>{1});
  load.apply(1, std::vector<std::uint16_t>(255, 2));
  load.apply(040000, std::vector<std::uint16_t>{3});
  EXPECT_EQ(load.firstLoadedBy(1), 8193u);
  EXPECT_EQ(load.firstLoadedBy(2), 2u);
  EXPECT_EQ(load.firstLoadedBy(255), 8193u);
  EXPECT_EQ(load.firstLoadedBy(256), 129u);
  EXPECT_EQ(load.firstLoadedBy(040000), 8194u);
  EXPECT_EQ(load.loadedBy(2), 8193u);
  EXPECT_EQ(firstAndLast(load, {2, 3}), (std::vector<std::uint32_t>{2, 8193}));
}

// A lookup between two records puts the first loads in address order; those of the records after
// it still take their place among them.
TEST(Load, FirstLoadsLookedUpBetweenRecords) {
  Load load(LoadDetail::records);
  load.apply(0100, std::vector<std::uint16_t>{1});
  load.apply(010, std::vector<std::uint16_t>{2});
  EXPECT_EQ(load.firstLoadedBy(0100), 1u);
  load.apply(050, std::vector<std::uint16_t>{3});
  load.apply(0101, std::vector<std::uint16_t>{4});
  EXPECT_EQ(load.firstLoadedBy(010), 2u);
  EXPECT_EQ(load.firstLoadedBy(050), 3u);
  EXPECT_EQ(load.firstLoadedBy(0100), 1u);
  EXPECT_EQ(load.firstLoadedBy(0101), 4u);
}

// A part of the scanner applied: a record whole, with its checksum right or wrong, cut inside its
// address or inside its words, and a part that is no record. The record wraps past 177777.
TEST(Load, ApplyPartLoadsWhatTheFileHolds) {
  // count 3, delimiter 0, address 177776, words 1 2 3, checksum: right is 177776 + 6 = 4.
  const std::uint8_t right[] = {3, 0, 0377, 0376, 0, 1, 0, 2, 0, 3, 0, 4};
  const std::uint8_t wrong[] = {3, 0, 0377, 0376, 0, 1, 0, 2, 0, 3, 0, 5};
  struct Case {
    const std::uint8_t* bytes;
    tapecore::TapePartKind kind;
    std::uint64_t length;  // the bytes the file holds
    tapecore::AppliedPart expected;
  };
  using Kind = tapecore::TapePartKind;
  const Case cases[] = {
      {right, Kind::record, 12, {true, false, true, 3, 4, false}},
      {wrong, Kind::record, 12, {true, false, true, 3, 4, true}},
      {right, Kind::cutRecord, 3, {true, true, false, 0, 0177776, false}},
      {right, Kind::cutRecord, 9, {true, true, true, 2, 1, false}},
      {right, Kind::zeros, 12, {}},
  };
  for (const Case& c : cases) {
    Load load(LoadDetail::records);
    tapecore::TapePart part;
    part.kind = c.kind;
    part.length = c.length;
    part.record = tapecore::readRecord(std::span<const std::uint8_t>(c.bytes, 12));
    tapecore::AppliedPart applied = tapecore::applyPart(load, part);
    const tapecore::AppliedPart& e = c.expected;
    SCOPED_TRACE(c.length);
    EXPECT_EQ(applied.applied, e.applied);
    EXPECT_EQ(applied.cut, e.cut);
    EXPECT_EQ(applied.addressHeld, e.addressHeld);
    EXPECT_EQ(applied.wordsHeld, e.wordsHeld);
    EXPECT_EQ(applied.checksum, e.checksum);
    EXPECT_EQ(applied.checksumError, e.checksumError);
    EXPECT_EQ(load.records(), e.applied ? 1u : 0u);
    EXPECT_EQ(load.wordsApplied(), e.wordsHeld);
    EXPECT_EQ(loaded(load).size(), e.wordsHeld == 0 ? 0u : e.wordsHeld == 2 ? 1u : 2u);
  }
}

TEST(Load, RangesReachTheLastAddress) {
  std::unique_ptr<Load> held = loadOf({{0, {1}}, {0177777, {2}}});
  const Load& load = *held;
  EXPECT_EQ(loaded(load), (std::vector<AddressRange>{{0, 0}, {0177777, 0177777}}));
  Load full(LoadDetail::records);
  for (std::uint32_t address = 0; address < tapecore::kMemoryWords; address += 255)
    full.apply(static_cast<std::uint16_t>(address), std::vector<std::uint16_t>(255, 1));
  EXPECT_EQ(loaded(full), (std::vector<AddressRange>{{0, 0177777}}));
  // The record at 177777 wraps onto the first record's addresses.
  EXPECT_EQ(reloaded(full), (std::vector<AddressRange>{{0, 0375}}));
}

}  // namespace
