#include "tapecore/load.h"

#include <algorithm>
#include <limits>

namespace tapecore {
namespace {

// Record numbers are kept in 32 bits, which a tape image reaches only past 32 GiB.
// FIXME: records after the 4294967295th are all shown under that number.
std::uint32_t recordNumber(std::uint64_t records) {
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(records, std::numeric_limits<std::uint32_t>::max()));
}

void loadOver(Load& load, std::uint16_t address, std::uint16_t word, std::uint32_t record) {
  if (load.loadedBy[address] == 0) {
    load.firstLoadedBy[address] = record;
  } else {
    load.reloads[address] |= kLoadedAgain;
    if (load.words[address] != word) load.reloads[address] |= kWordChanged;
  }
}

template <typename Holds>
std::optional<AddressRange> nextRange(std::uint32_t from, Holds holds) {
  while (from < kMemoryWords && !holds(from))
    ++from;
  if (from == kMemoryWords) return std::nullopt;
  AddressRange range{from, from};
  while (range.last + 1 < kMemoryWords && holds(range.last + 1))
    ++range.last;
  return range;
}

// The records of `owners` over `range`, one entry per run of equal numbers, then sorted: a
// record's words stand together, so there are far fewer runs than addresses.
void addOwners(const std::vector<std::uint32_t>& owners, AddressRange range,
               std::vector<std::uint32_t>& records) {
  for (std::uint32_t address = range.first; address <= range.last; ++address) {
    if (records.empty() || records.back() != owners[address]) records.push_back(owners[address]);
  }
}

std::vector<std::uint32_t> sortedOnce(std::vector<std::uint32_t> records) {
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
  return records;
}

template <typename Words>
void loadWords(Load& load, std::uint16_t address, const Words& words) {
  std::uint32_t record = recordNumber(++load.records);
  load.wordsApplied += words.size();
  bool overlaps = !load.reloads.empty();
  for (std::uint16_t word : words) {
    if (overlaps) loadOver(load, address, word, record);
    load.words[address] = word;
    load.loadedBy[address] = record;
    ++address;  // wraps at 65536
  }
}

}  // namespace

Load makeLoad(LoadDetail detail) {
  Load load;
  load.words.assign(kMemoryWords, 0);
  load.loadedBy.assign(kMemoryWords, 0);
  if (detail == LoadDetail::overlaps) {
    load.firstLoadedBy.assign(kMemoryWords, 0);
    load.reloads.assign(kMemoryWords, 0);
  }
  return load;
}

void loadRecord(Load& load, std::uint16_t address, std::span<const std::uint16_t> words) {
  loadWords(load, address, words);
}

void loadRecord(Load& load, std::uint16_t address, TapeWords words) {
  loadWords(load, address, words);
}

std::optional<AddressRange> nextLoadedRange(const Load& load, std::uint32_t from) {
  return nextRange(from, [&](std::uint32_t address) { return load.loadedBy[address] != 0; });
}

std::optional<AddressRange> nextReloadedRange(const Load& load, std::uint32_t from) {
  return nextRange(
      from, [&](std::uint32_t address) { return (load.reloads[address] & kLoadedAgain) != 0; });
}

std::vector<std::uint32_t> recordsHolding(const Load& load, AddressRange range) {
  std::vector<std::uint32_t> records;
  addOwners(load.loadedBy, range, records);
  return sortedOnce(std::move(records));
}

std::vector<std::uint32_t> recordsFirstAndLast(const Load& load, AddressRange range) {
  std::vector<std::uint32_t> records;
  addOwners(load.firstLoadedBy, range, records);
  addOwners(load.loadedBy, range, records);
  return sortedOnce(std::move(records));
}

std::uint32_t changedWords(const Load& load, AddressRange range) {
  return static_cast<std::uint32_t>(
      std::count_if(load.reloads.begin() + range.first, load.reloads.begin() + range.last + 1,
                    [](std::uint8_t bits) { return (bits & kWordChanged) != 0; }));
}

}  // namespace tapecore
