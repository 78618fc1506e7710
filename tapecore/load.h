// What a tape image loads into the memory of its 16-bit machine.
//
// Each record puts its data words at its address and the addresses after it, modulo 65536, and
// records are applied in file order, later over earlier, so the memory ends as the machine would
// hold it after reading the whole tape. Beside the words the load keeps, for each address, the
// record that loaded it last (records are numbered from 1 in file order), and on request what a
// map of the tape needs about addresses loaded more than once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tapecore/record.h"

namespace tapecore {

/// Words in the memory a tape image loads; addresses run modulo this size.
inline constexpr std::uint32_t kMemoryWords = 65536;

/// Whether a load keeps what a map needs about addresses loaded more than once.
enum class LoadDetail { words, overlaps };

/// What a tape image loads. The vectors hold kMemoryWords entries each, those of the overlaps
/// only with LoadDetail::overlaps; makeLoad sizes them.
struct Load {
  std::vector<std::uint16_t> words;          ///< the word at each address, 0 where none
  std::vector<std::uint32_t> loadedBy;       ///< the record that loaded each address last, or 0
  std::vector<std::uint32_t> firstLoadedBy;  ///< the record that loaded each address first, or 0
  std::vector<std::uint8_t> reloads;         ///< per address: kLoadedAgain and kWordChanged
  std::uint64_t records = 0;                 ///< records applied so far
  std::uint64_t wordsApplied = 0;            ///< their data words, those loaded over included
};

/// Bits of Load::reloads: the address was loaded more than once, and with a word that differs
/// from the one it held.
inline constexpr std::uint8_t kLoadedAgain = 1;
inline constexpr std::uint8_t kWordChanged = 2;

/// An empty memory: nothing loaded, no record applied.
Load makeLoad(LoadDetail detail);

/// Applies the next record of the tape: `words` at `address` and after it, modulo 65536. The
/// record's number is load.records once it is applied.
void loadRecord(Load& load, std::uint16_t address, std::span<const std::uint16_t> words);
/// The same for words as they stand in the file, as the scanner hands them out.
void loadRecord(Load& load, std::uint16_t address, TapeWords words);

/// Whether `count` words at `address` run past address 177777 and go on at 000000.
constexpr bool wrapsAround(std::uint16_t address, std::size_t count) {
  return address + count > kMemoryWords;
}

/// Addresses first to last, both included, in address order.
struct AddressRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t size() const { return last - first + 1; }
  bool operator==(const AddressRange&) const = default;
};

/// The first run of loaded addresses that begins at `from` or after, or none.
std::optional<AddressRange> nextLoadedRange(const Load& load, std::uint32_t from);
/// The first run of addresses loaded more than once that begins at `from` or after, or none
/// (needs LoadDetail::overlaps).
std::optional<AddressRange> nextReloadedRange(const Load& load, std::uint32_t from);

/// The records whose words `range` holds, in increasing order, each once.
std::vector<std::uint32_t> recordsHolding(const Load& load, AddressRange range);
/// The records that loaded the addresses of `range` first or last, in increasing order, each
/// once (needs LoadDetail::overlaps).
std::vector<std::uint32_t> recordsFirstAndLast(const Load& load, AddressRange range);
/// How many addresses of `range` were loaded again with a word that differs from the one they
/// held (needs LoadDetail::overlaps).
std::uint32_t changedWords(const Load& load, AddressRange range);

}  // namespace tapecore
