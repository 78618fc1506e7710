// The index of a load's records: which record loaded each address first, and which last, kept
// where the record changes from one address to the next. Private to tapecore's load (load.cc):
// not installed.
//
// Both are read at the addresses where the record may change alone, so the records of a range
// of any length cost one pass over a bit table: a bit for each 64 addresses in one machine word.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "tapecore/load.h"

namespace tapecore::index {

/// Machine words of a bit table of the memory, one bit for each address.
inline constexpr std::size_t kBitWords = kMemoryWords / 64;

/// The lowest `n` bits set, n at most 64.
inline std::uint64_t lowBits(std::size_t n) {
  return n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

inline bool bitAt(const std::uint64_t* bits, std::uint32_t address) {
  return bits[address / 64] >> address % 64 & 1;
}

inline void setBit(std::uint64_t* bits, std::uint32_t address) {
  bits[address / 64] |= std::uint64_t{1} << address % 64;
}

/// The bits of `range` (not empty) in the machine word `block` of a bit table.
inline std::uint64_t rangeBits(AddressRange range, std::uint32_t block) {
  std::uint64_t bits = ~std::uint64_t{0};
  if (block == range.first / 64u) bits &= ~std::uint64_t{0} << range.first % 64;
  if (block == range.last / 64u) bits &= ~std::uint64_t{0} >> (63 - range.last % 64);
  return bits;
}

/// Calls `take(address)` for each address of `range` whose bit is set, in address order.
template <typename Take>
void forEachBit(const std::uint64_t* bits, AddressRange range, Take take) {
  if (range.empty()) return;
  for (std::uint32_t block = range.first / 64u; block <= range.last / 64u; ++block) {
    for (std::uint64_t word = bits[block] & rangeBits(range, block); word != 0; word &= word - 1)
      take(block * 64 + static_cast<std::uint32_t>(std::countr_zero(word)));
  }
}

/// The last address at or before `at` whose bit is set; one must be.
inline std::uint32_t lastBitAtOrBefore(const std::uint64_t* bits, std::uint32_t at) {
  std::uint32_t block = at / 64;
  std::uint64_t word = bits[block] & ~std::uint64_t{0} >> (63 - at % 64);
  while (word == 0)
    word = bits[--block];
  return block * 64 + 63 - static_cast<std::uint32_t>(std::countl_zero(word));
}

/// A table of record numbers in three bytes each: their low 16 bits and their high 8, in two
/// tables, so that a run of addresses is two plain fills. Numbers only grow, so while none has
/// passed 65535 the high bytes are all 0: they are neither written nor read, and the pages of
/// their table are not touched on a tape of fewer records.
struct Numbers {
  std::uint16_t* low = nullptr;
  std::uint8_t* high = nullptr;

  /// The number at `address`, where no number in the table is above `highest`.
  std::uint32_t at(std::uint32_t address, std::uint32_t highest) const {
    std::uint32_t number = low[address];
    return highest > 0xFFFF ? std::uint32_t{high[address]} << 16 | number : number;
  }
  void put(std::uint32_t address, std::uint32_t number) {
    low[address] = static_cast<std::uint16_t>(number);
    if (number > 0xFFFF) high[address] = static_cast<std::uint8_t>(number >> 16);
  }
};

/// The records that loaded each address first.
///
/// Each address is loaded first once, by one record, and a record loads consecutive addresses,
/// so the addresses loaded first fall into pieces, each loaded first by one record. What always
/// holds:
/// - `starts` has a bit at the first address of each piece, and nowhere else; a piece begins
///   only at an address that is loaded, and every loaded address lies in one piece, so the piece
///   of a loaded address begins at the last bit at or before it;
/// - the pieces that begin in a machine word of `starts` (64 addresses) have their records in
///   its kSlots slots, each with where in the word the piece begins, the slots filled from the
///   first while they are at most that many (an empty slot is 0); a word with more is `crowded`,
///   and the records of its pieces stand in `numbers` at their first addresses.
/// So the first loads of a tape cost at most 64 KiB of slots, and the table by address (192 KiB)
/// only the pages of crowded words, which records of a few words alone make; nothing is ever
/// sorted: a lookup reads the tables as they stand.
class FirstLoads {
 public:
  static constexpr std::size_t kSlots = 16;
  using Slots = std::uint32_t[kSlots];

  FirstLoads(std::uint64_t* starts, Slots* slots, std::uint64_t* crowded, Numbers numbers)
      : starts_(starts), slots_(slots), crowded_(crowded), numbers_(numbers) {}

  /// `record` (the latest applied, numbers growing) loads the `n` addresses from `address` on
  /// first (n at least 1, none past 177777). A piece that goes on where the record's last one
  /// ended is the same piece.
  void note(std::uint32_t address, std::size_t n, std::uint32_t record) {
    if (record != latest_ || address != end_) begin(address, record);
    end_ = static_cast<std::uint32_t>(address + n);
  }

  /// The record that loaded `address` first, 0 where `loaded` (the loaded addresses) has none;
  /// no record number is above `highest`.
  std::uint32_t of(const std::uint64_t* loaded, std::uint32_t address,
                   std::uint32_t highest) const {
    if (!bitAt(loaded, address)) return 0;
    return recordAt(lastBitAtOrBefore(starts_, address), highest);
  }

  /// Hands `take` the record of each piece that holds addresses of `range` (not empty), in
  /// address order; 0 for a first address that nothing loaded.
  template <typename Take>
  void forEach(const std::uint64_t* loaded, AddressRange range, std::uint32_t highest,
               Take take) const {
    take(of(loaded, range.first, highest));
    if (range.first == range.last) return;
    forEachBit(starts_, {static_cast<std::uint16_t>(range.first + 1), range.last},
               [&](std::uint32_t address) { take(recordAt(address, highest)); });
  }

 private:
  // A slot: the record (at most 24 bits), and where in its word the piece begins.
  static std::uint32_t slotOf(std::uint32_t record, std::uint32_t address) {
    return record << 6 | address % 64;
  }

  // The record of the piece that begins at `start`.
  std::uint32_t recordAt(std::uint32_t start, std::uint32_t highest) const {
    std::uint32_t block = start / 64;
    if (bitAt(crowded_, block)) return numbers_.at(start, highest);
    const std::uint32_t* slots = slots_[block];
    std::size_t k = 0;
    while (k + 1 < kSlots && slots[k] % 64 != start % 64)
      ++k;
    return slots[k] >> 6;
  }

  // A new piece at `address`: its record in the word's first empty slot; one piece more than the
  // slots hold moves all of them to the table by address.
  void begin(std::uint32_t address, std::uint32_t record) {
    latest_ = record;
    std::uint32_t block = address / 64;
    setBit(starts_, address);
    if (!bitAt(crowded_, block)) {
      std::uint32_t* slots = slots_[block];
      for (std::size_t k = 0; k < kSlots; ++k) {
        if (slots[k] != 0) continue;
        slots[k] = slotOf(record, address);
        return;
      }
      for (std::size_t k = 0; k < kSlots; ++k)
        numbers_.put(block * 64 + slots[k] % 64, slots[k] >> 6);
      setBit(crowded_, block);
    }
    numbers_.put(address, record);
  }

  std::uint64_t* starts_;
  Slots* slots_;
  std::uint64_t* crowded_;
  Numbers numbers_;
  std::uint32_t latest_ = 0;  // the record of the latest piece (0: none yet),
  std::uint32_t end_ = 0;     // and the address after it
};

/// The records that loaded each address last. What always holds:
/// - `numbers` holds at each address the record that loaded it last, 0 where none did;
/// - `starts` has a bit at every address whose record differs from the one at the address
///   before it (and perhaps at others): where a record's run of addresses begins, and where the
///   one it loaded over goes on after it.
class LastLoads {
 public:
  LastLoads(std::uint64_t* starts, Numbers numbers) : starts_(starts), numbers_(numbers) {}

  /// The record at `address`; no record number is above `highest`.
  std::uint32_t of(std::uint32_t address, std::uint32_t highest) const {
    return numbers_.at(address, highest);
  }

  /// Hands `take` the record at the first address of `range` (not empty) and at each address of
  /// it where the record may change, in address order; 0 for addresses nothing loaded.
  template <typename Take>
  void forEach(AddressRange range, std::uint32_t highest, Take take) const {
    take(of(range.first, highest));
    if (range.first == range.last) return;
    forEachBit(starts_, {static_cast<std::uint16_t>(range.first + 1), range.last},
               [&](std::uint32_t address) { take(numbers_.at(address, highest)); });
  }

  /// The table of the records' low 16 bits, which a load fills with words of its own.
  std::uint16_t* lowTable() const { return numbers_.low; }

  /// Clears the bits `mask` of the machine word `block` of the starts: the first step of
  /// note(), done for each machine word of the run where the load goes over the run's bit
  /// tables anyway.
  void clearStarts(std::uint32_t block, std::uint64_t mask) { starts_[block] &= ~mask; }
  /// `record` (the latest applied, numbers growing) loads the run of addresses `run` (not
  /// empty), none past 177777, whose starts clearStarts() has cleared: its numbers filled by
  /// `fill(numbers, run, record)`, and the starts set where it begins and after it.
  template <typename Fill>
  void note(AddressRange run, std::uint32_t record, Fill fill) {
    fill(numbers_, run, record);
    setBit(starts_, run.first);
    if (run.last + 1u < kMemoryWords) setBit(starts_, run.last + 1u);
  }

 private:
  std::uint64_t* starts_;
  Numbers numbers_;
};

}  // namespace tapecore::index
