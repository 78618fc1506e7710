// What a tape image loads into the memory of its 16-bit machine.
//
// Each record puts its data words at its address and the addresses after it, modulo 65536, and
// records are applied in file order, later over earlier, so the memory ends as the machine would
// hold it after reading the whole tape. Beside the words a load can keep, for each address, the
// records that loaded it first and last (numbered from 1 in file order), and whether it was
// loaded more than once and with a word that differs: what a map of the tape shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "tapecore/record.h"

namespace tapecore {

/// Words in the memory a tape image loads; addresses run modulo this size.
inline constexpr std::uint32_t kMemoryWords = 65536;

/// The highest record number a load keeps; later records are kept under it.
inline constexpr std::uint32_t kMostRecordNumber = (1u << 24) - 1;

/// What a load keeps besides the words and which addresses are loaded: the records that loaded
/// each address first and last, and which addresses were loaded more than once.
enum class LoadDetail { words, records };

/// Addresses first to last, both included, in address order.
struct AddressRange {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t size() const { return last - first + 1; }
  bool operator==(const AddressRange&) const = default;
};

/// What a tape image loads. Memory stays the same whatever the size of the image: 136 KiB for the
/// words, about 220 KiB more for the records and up to 190 KiB more where records first loaded
/// memory in thousands of pieces; only the pages that loading touches count.
class Load {
 public:
  explicit Load(LoadDetail detail);
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  /// Applies the next record of the tape: `words` at `address` and after it, modulo 65536. Its
  /// number is records() once it is applied. Returns the checksum it must carry (its address
  /// plus its words, modulo 65536), worked out on the way.
  std::uint16_t apply(std::uint16_t address, TapeWords words);
  std::uint16_t apply(std::uint16_t address, std::span<const std::uint16_t> words);

  /// Records applied so far, and their data words, those loaded over included.
  std::uint64_t records() const { return records_; }
  std::uint64_t wordsApplied() const { return wordsApplied_; }

  /// Whether any record loaded `address`.
  bool isLoaded(std::uint32_t address) const { return loaded_[address / 64] >> address % 64 & 1; }
  /// The word at `address`; 0 where none is loaded.
  std::uint16_t word(std::uint32_t address) const { return words_[address]; }
  /// With LoadDetail::records: the record that loaded `address` last, and first; 0 where none.
  std::uint32_t loadedBy(std::uint32_t address) const;
  std::uint32_t firstLoadedBy(std::uint32_t address) const;
  /// With LoadDetail::records: whether `address` was loaded more than once, and with a word
  /// that differs from the one it held.
  bool loadedAgain(std::uint32_t address) const { return bit(again_, address); }
  bool changed(std::uint32_t address) const { return bit(changed_, address); }

  /// Whether the two load the same words at the same addresses.
  bool sameWords(const Load& other) const;

  /// The first run of loaded addresses (with `again`: of addresses loaded more than once) that
  /// begins at `from` or after, or none.
  std::optional<AddressRange> nextRun(std::uint32_t from, bool again) const;

 private:
  friend std::uint32_t changedWords(const Load& load, AddressRange range);
  friend void recordsFrom(const Load& load, AddressRange range, bool firstToo, std::uint32_t from,
                          std::size_t most, std::vector<std::uint32_t>& records);

  // Hands `take` the records that loaded the addresses of `range`, all of them loaded, first
  // (or last): one for each run of addresses of one record, in address order.
  template <typename Take>
  void forEachFirstLoader(AddressRange range, Take take) const;
  template <typename Take>
  void forEachLastLoader(AddressRange range, Take take) const;

  // A table in pages of its own, mapped from the system, which come zeroed and cost no memory
  // until written: the allocator would clear a table it carves from its heap, page by page.
  struct Unmap {
    std::size_t bytes;
    void operator()(void* block) const;
  };
  template <typename T>
  using Block = std::unique_ptr<T[], Unmap>;
  template <typename T>
  static Block<T> zeroed(std::size_t n);
  static constexpr std::size_t kBitWords = kMemoryWords / 64;

  template <typename T>
  static T* carve(std::uint8_t*& at, std::size_t n);
  static bool bit(const std::uint64_t* bits, std::uint32_t address) {
    return bits && (bits[address / 64] >> address % 64 & 1);
  }
  template <typename Words>
  std::uint16_t applyWords(std::uint16_t address, const Words& words);
  template <typename Words>
  std::uint16_t applyRun(std::uint32_t address, const Words& words, std::size_t from,
                         std::size_t to, std::uint16_t sum);
  struct RunBits;
  bool anyLoaded(const RunBits& bits) const;
  void noteRecords(AddressRange run, const RunBits& bits);
  void noteFirstLoads(std::uint32_t block, std::uint64_t fresh);
  void noteFirstLoad(std::uint32_t address, std::size_t n);
  void keepFirstLoadsInTables();
  void sortFirstLoads() const;
  void noteLastStart(std::uint32_t address);
  void prefaultPieces(std::uint32_t address, std::size_t n);

  Block<std::uint8_t> tables_;  // the tables that follow, one after the other
  std::uint16_t* words_ = nullptr;
  std::uint64_t* loaded_ = nullptr;
  // Record numbers in three bytes each, low 16 bits and high 8 apart, as far as the records are
  // kept: an image needs more than 128 MiB to pass kMostRecordNumber.
  std::uint16_t* lastLow_ = nullptr;
  std::uint8_t* lastHigh_ = nullptr;
  // A bit at each address whose last record may differ from the address before it: where a
  // record's run of addresses begins, and where the one it loaded over goes on after it. The
  // records holding a range are read at these bits alone, not at every address.
  std::uint64_t* lastStarts_ = nullptr;
  std::uint64_t* again_ = nullptr;
  std::uint64_t* changed_ = nullptr;
  // The records that loaded addresses first: while they are few, one entry for each run of
  // addresses that a record loaded first, in the order they came; beyond kMostFirstLoads of
  // them, in tables like those of the last records. Each address is loaded first once, so the
  // entries never overlap, and an address belongs to the entry that begins last at or before it.
  struct FirstLoad {
    std::uint32_t address;
    std::uint32_t record;
    bool operator<(const FirstLoad& other) const { return address < other.address; }
  };
  static constexpr std::size_t kMostFirstLoads = 8192;
  // Room for them all, and for the pieces of one more record beyond the limit.
  static constexpr std::size_t kFirstLoadRoom = kMostFirstLoads + kMaxWords;
  // Mapped apart, so that its pages go back to the system when the tables take over.
  Block<FirstLoad> firstLoads_;
  std::size_t firstLoadCount_ = 0;
  mutable bool firstLoadsSorted_ = true;
  std::uint32_t firstLoadEnd_ = 0;   // where the latest entry ends, to extend it
  Block<std::uint8_t> firstTables_;  // both tables of the first records, once they take over
  std::uint16_t* firstLow_ = nullptr;
  std::uint8_t* firstHigh_ = nullptr;
  // Which pieces of kPieceWords addresses of the tables indexed by address are in place.
  static constexpr std::uint32_t kPieceWords = 16384;
  std::uint32_t prefaulted_ = 0;
  std::uint64_t records_ = 0;
  std::uint64_t wordsApplied_ = 0;
  std::uint32_t record_ = 0;  // the number of the record being applied, as kept
};

struct TapePart;

/// What applying one part of a tape image to a load found.
struct AppliedPart {
  bool applied = false;        ///< the part is a record, whole or cut, and counts as one
  bool cut = false;            ///< a cut record: it loads only the words the file holds whole
  bool addressHeld = false;    ///< the file holds the record's address (a cut one may end before)
  std::size_t wordsHeld = 0;   ///< how many data words it loaded
  std::uint16_t checksum = 0;  ///< its address plus the words it loaded, modulo 65536
  bool checksumError = false;  ///< a whole record whose stored checksum is not `checksum`
};

/// Applies a record of the scanner (tapecore/scanner.h) to `load`, or of a cut record the words
/// the file holds whole (none without its address); any other part changes nothing.
AppliedPart applyPart(Load& load, const TapePart& part);

/// Whether `count` words at `address` run past address 177777 and go on at 000000.
constexpr bool wrapsAround(std::uint16_t address, std::size_t count) {
  return address + count > kMemoryWords;
}

/// The first run of loaded addresses that begins at `from` or after, or none.
std::optional<AddressRange> nextLoadedRange(const Load& load, std::uint32_t from);
/// The first run of addresses loaded more than once that begins at `from` or after, or none.
std::optional<AddressRange> nextReloadedRange(const Load& load, std::uint32_t from);

/// The records whose words `range` holds, in increasing order, each once.
std::vector<std::uint32_t> recordsHolding(const Load& load, AddressRange range);
/// The records that loaded the addresses of `range` first or last, in increasing order, each
/// once.
std::vector<std::uint32_t> recordsFirstAndLast(const Load& load, AddressRange range);
/// The same into `records`, whatever it held before, so that one vector keeps its room from one
/// range to the next.
void recordsHolding(const Load& load, AddressRange range, std::vector<std::uint32_t>& records);
void recordsFirstAndLast(const Load& load, AddressRange range, std::vector<std::uint32_t>& records);
/// The records that recordsHolding gives (with `firstToo`: recordsFirstAndLast), a piece at a
/// time: into `records`, whatever it held before, the `most` lowest of them (most at least 1)
/// from the record `from` on, in increasing order, each once; none when no more are left. Each
/// piece is one pass over the range and needs room for no more than 2 * `most` records, so a
/// range of any length is written out in little memory.
void recordsFrom(const Load& load, AddressRange range, bool firstToo, std::uint32_t from,
                 std::size_t most, std::vector<std::uint32_t>& records);
/// How many addresses of `range` were loaded again with a word that differs from the one they
/// held.
std::uint32_t changedWords(const Load& load, AddressRange range);

}  // namespace tapecore
