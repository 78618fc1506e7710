// What tapemap makes of one tape image, apart from how it is written.
//
// The rules read the image part by part into a TapeMap: every record loaded, whatever the zeros
// between them, later records over earlier ones, and the findings in file order (counts above 27
// and delimiters not 0 where tapeshow stops, checksum errors, cut records, records that wrap,
// zero runs that end another tool's reading, no trailer where tapelist looks for one).
//
// A TapeMap is the seam between the rules and the writers of a map: plain data that any writer
// takes as it is (the text of tapemap/text.h, the JSON of tapemap/map_json.h; another form beside
// them), through the queries below and nothing else. Its counts, its ranges (the runs of loaded
// addresses, with the records whose words they hold), its overlaps (the addresses loaded more than
// once, with the records that loaded them first and last and how many words differ) and its
// findings. The ranges and their records come a piece at a time from the load, so that a map of any
// size is written in little memory.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <system_error>

#include "tapecore/byte_reader.h"
#include "tapecore/load.h"
#include "tapecore/scanner.h"
#include "tapemap/findings.h"

namespace tapemap {

/// The map of one tape image.
struct TapeMap {
  tapecore::Load load{tapecore::LoadDetail::records};
  FindingLog findings;
  bool damaged = false;  ///< a checksum error, a delimiter not 0 or a cut record
  /// A bit for each address that a damaged record loaded, which the picture marks.
  std::array<std::uint64_t, tapecore::kMemoryWords / 64> damagedAddresses{};
};

/// Whether a damaged record loaded `address`.
inline bool inDamagedRecord(const TapeMap& map, std::uint32_t address) {
  return map.damagedAddresses[address / 64] >> address % 64 & 1;
}

/// The records of the image, and the data words they loaded (tapecore::Load).
inline std::uint64_t recordCount(const TapeMap& map) {
  return map.load.records();
}
inline std::uint64_t wordCount(const TapeMap& map) {
  return map.load.wordsApplied();
}

/// The two lists of ranges of a map.
enum class RangeKind {
  loaded,   ///< the runs of loaded addresses; their records are those whose words they hold
  overlap,  ///< the runs of addresses loaded more than once; their records are those that
            ///< loaded each address first and last
};

/// Calls visit(tapecore::AddressRange) for each range of `kind`, in increasing address order.
template <typename Visit>
void forEachRange(const TapeMap& map, RangeKind kind, Visit&& visit) {
  auto next = [&](std::uint32_t from) {
    return kind == RangeKind::overlap ? map.load.nextReloadedRange(from)
                                      : map.load.nextLoadedRange(from);
  };
  for (auto range = next(0); range; range = next(range->last + 1u))
    visit(*range);
}

/// Calls take(std::span<const std::uint32_t>) with the records of the range `range` of `kind`
/// a piece at a time, in increasing order, each once (tapecore::Load::forEachRecordPiece): a
/// piece of fewer than tapecore::Load::kRecordPiece is the last.
template <typename Take>
void forEachRecordPiece(const TapeMap& map, RangeKind kind, tapecore::AddressRange range,
                        Take&& take) {
  using tapecore::RangeRecords;
  map.load.forEachRecordPiece(
      range, kind == RangeKind::overlap ? RangeRecords::firstAndLast : RangeRecords::holding, take);
}

/// How many addresses of the overlap `range` were loaded again with a word that differs from
/// the one they held.
std::uint32_t changedWords(const TapeMap& map, tapecore::AddressRange range);

/// A map while its image is read: the map, and where the reading stands.
struct MapState {
  TapeMap map;
  bool recordSeen = false;
  bool lastWhole = false;        ///< the last record seen is whole, not cut
  std::uint64_t lastOffset = 0;  ///< where the last record seen starts
  std::uint64_t zerosAtEnd = 0;  ///< the zeros after it, when only the end follows them
};

/// Takes one part of the tape image into the map.
void takePart(MapState& state, const tapecore::TapePart& part);

/// Reads the whole tape image the reader is open on into `state`.
std::error_code mapTape(tapecore::TapeByteReader& reader, MapState& state);

}  // namespace tapemap
