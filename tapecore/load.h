// What a tape image loads into the memory of its 16-bit machine.
//
// Each record puts its data words at its address and the addresses after it, modulo 65536, and
// records are applied in file order, later over earlier, so the memory ends as the machine would
// hold it after reading the whole tape. Beside the words a load can keep, for each address, the
// records that loaded it first and last (numbered from 1 in file order), and whether it was
// loaded more than once and with a word that differs: what a map of the tape shows.
//
// Every query answers for every argument its types allow: an address is 16 bits, so none lies
// outside the memory; an address nothing loaded has no word, no record and no bit; a range may
// be loaded in part or not at all. A query changes nothing, so threads may share a const Load;
// apply() must not run beside any other call on the same load. Nothing here throws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <system_error>

#include "tapecore/limits.h"
#include "tapecore/record.h"

namespace tapecore {

/// Words in the memory a tape image loads; addresses run modulo this size.
inline constexpr std::uint32_t kMemoryWords = 65536;

/// The highest record number a load keeps; later records are kept under it.
inline constexpr std::uint32_t kMaxRecordNumber = (1u << 24) - 1;

/// What a load keeps besides the words and which addresses are loaded: the records that loaded
/// each address first and last, and which addresses were loaded more than once.
enum class LoadDetail { words, records };

/// Addresses first to last, both included, in address order; none when first is above last.
struct AddressRange {
  std::uint16_t first = 0;
  std::uint16_t last = 0;
  bool empty() const { return first > last; }
  std::uint32_t size() const { return empty() ? 0 : std::uint32_t{last} - first + 1; }
  bool operator==(const AddressRange&) const = default;
};

/// Which records of a range a query names.
enum class RangeRecords {
  holding,       ///< those whose words the range holds: the ones that loaded its addresses last
  firstAndLast,  ///< those that loaded its addresses first or last
};

/// Takes the records of a range a piece at a time (RecordPieceFunction), with what it works on.
using RecordPieceFunction = void (*)(void* context, std::span<const std::uint32_t> piece);

/// What a tape image loads. Memory stays the same whatever the size of the image: 136 KiB for the
/// words, at most 484 KiB more for the records, in pages mapped from the system of which only
/// those that loading writes count.
class Load {
 public:
  /// The most records that one piece of forEachRecordPiece holds.
  static constexpr std::size_t kRecordPiece = 4096;

  /// An empty load. Its tables are mapped at once; where that fails, error() says so.
  explicit Load(LoadDetail detail) noexcept;
  ~Load();
  Load(const Load&) = delete;
  Load& operator=(const Load&) = delete;

  /// std::errc::not_enough_memory when the load has no room for its tables: then it loads
  /// nothing, apply() only sums, and every query answers as for an empty load.
  std::error_code error() const;

  /// Applies the next record of the tape: `words` at `address` and after it, modulo 65536 (more
  /// than 65536 words load some addresses twice). Its number is records() once it is applied.
  /// Returns the checksum it must carry (its address plus its words, modulo 65536), worked out
  /// on the way.
  std::uint16_t apply(std::uint16_t address, TapeWords words);
  std::uint16_t apply(std::uint16_t address, std::span<const std::uint16_t> words);

  /// Records applied so far, and their data words, those loaded over included.
  std::uint64_t records() const;
  std::uint64_t wordsApplied() const;

  /// Whether any record loaded `address`.
  bool isLoaded(std::uint16_t address) const;
  /// The word at `address`; 0 where none is loaded.
  std::uint16_t word(std::uint16_t address) const;
  /// With LoadDetail::records: the record that loaded `address` last, and first; 0 where none
  /// did, and always 0 with LoadDetail::words.
  std::uint32_t loadedBy(std::uint16_t address) const;
  std::uint32_t firstLoadedBy(std::uint16_t address) const;
  /// With LoadDetail::records: whether `address` was loaded more than once, and with a word
  /// that differs from the one it held; false with LoadDetail::words.
  bool loadedAgain(std::uint16_t address) const;
  bool changed(std::uint16_t address) const;

  /// Whether the two load the same words at the same addresses.
  bool sameWords(const Load& other) const;

  /// The first run of loaded addresses that begins at `from` or after, or none (so none from
  /// 65536 on).
  std::optional<AddressRange> nextLoadedRange(std::uint32_t from) const;
  /// The same for the addresses loaded more than once; none with LoadDetail::words.
  std::optional<AddressRange> nextReloadedRange(std::uint32_t from) const;
  /// How many addresses of `range` were loaded again with a word that differs from the one they
  /// held.
  std::uint32_t changedWords(AddressRange range) const;

  /// Hands `take` the records of `range` that `which` names, in increasing order, each once, in
  /// pieces of at most kRecordPiece, of which only the last is shorter than the one before it: a
  /// list of any length in little room (32 KiB at most), each piece one pass over the range.
  /// None for addresses nothing loaded, and none at all with LoadDetail::words.
  void forEachRecordPiece(AddressRange range, RangeRecords which, RecordPieceFunction take,
                          void* context) const;
  /// The same with any callable that takes a std::span<const std::uint32_t>.
  template <typename Take>
  void forEachRecordPiece(AddressRange range, RangeRecords which, Take& take) const {
    auto call = [](void* context, std::span<const std::uint32_t> piece) {
      (*static_cast<Take*>(context))(piece);
    };
    forEachRecordPiece(range, which, call, &take);
  }

 private:
  struct State;
  State* state_;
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

}  // namespace tapecore
