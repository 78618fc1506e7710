// What tapemap makes of one tape image: every record loaded, whatever the zeros between them,
// and the findings in file order (counts above 27 and delimiters not 0 where tapeshow stops,
// checksum errors, cut records, records that wrap, zero runs that end another tool's reading,
// no trailer where tapelist looks for one); then the map written: the counts, the ranges of loaded
// addresses with the records that hold them, the addresses loaded more than once, the findings.
#pragma once

#include <cstdint>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/load.h"
#include "tapecore/scanner.h"
#include "tapemap/findings.h"

namespace tapemap {

struct MapState {
  tapecore::Load load{tapecore::LoadDetail::records};
  FindingLog findings;
  bool recordSeen = false;
  bool lastWhole = false;        ///< the last record seen is whole, not cut
  std::uint64_t lastOffset = 0;  ///< where the last record seen starts
  std::uint64_t zerosAtEnd = 0;  ///< the zeros after it, when only the end follows them
  bool damaged = false;          ///< a checksum error, a delimiter not 0 or a cut record
};

/// Takes one part of the tape image into the load and the findings.
void takePart(MapState& state, const tapecore::TapePart& part);

/// Reads the whole tape image the reader is open on into `state`.
std::error_code mapTape(tapecore::TapeByteReader& reader, MapState& state);

/// Writes the map of what `state` holds.
std::error_code writeMap(MapState& state, tapecore::OutputFile& out);

}  // namespace tapemap
