// What tapemap makes of one tape image: every record loaded, whatever the zeros between them,
// and the findings in file order (counts above 27 and delimiters not 0 where tapeshow stops,
// checksum errors, cut records, records that wrap, zero runs that end another tool's reading,
// no trailer where tapelist looks for one); then the map written: the counts, the ranges of loaded
// addresses with the records that hold them, the addresses loaded more than once, the findings.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/load.h"
#include "tapecore/scanner.h"
#include "tapemap/findings.h"

namespace tapemap {

/// One finding, as the text and the JSON both tell it.
struct Finding {
  enum Kind { countAbove, delimiterNot0, checksumError, cutOff, wraps, zeroRun, noTrailer } kind;
  std::uint64_t record = 0;    ///< its number, from 1 in file order (zeroRun: none)
  std::uint64_t offset = 0;    ///< where the record or the run of zeros begins, in bytes
  bool hasAddress = true;      ///< false for a record cut off before its address
  std::uint16_t address = 0;   ///< the record's address
  std::uint16_t stored = 0;    ///< checksumError: the checksum in the file; delimiterNot0: the byte
  std::uint16_t computed = 0;  ///< checksumError: the address plus the words
  std::uint64_t words = 0;     ///< wraps: the words it loads; cutOff: the words held whole
  std::uint64_t count = 0;     ///< countAbove, cutOff: the words its count gives
  std::uint16_t last = 0;      ///< wraps: the last address it loads
  std::uint64_t length = 0;    ///< zeroRun: its bytes; noTrailer: the zeros after the record
};

/// How the map is written.
enum class MapForm { text, json };

struct MapState {
  explicit MapState(MapForm form = MapForm::text)
      : form(form),
        findings(form == MapForm::json ? FindingLog::kJsonMemoryLimit : FindingLog::kMemoryLimit) {}

  tapecore::Load load{tapecore::LoadDetail::records};
  MapForm form;
  FindingLog findings;        ///< lines of text, or the objects of the JSON's list of findings
  bool findingNoted = false;  ///< JSON: a finding is in the list, so the next one needs a comma
  bool recordSeen = false;
  bool lastWhole = false;        ///< the last record seen is whole, not cut
  std::uint64_t lastOffset = 0;  ///< where the last record seen starts
  std::uint64_t zerosAtEnd = 0;  ///< the zeros after it, when only the end follows them
  /// A bit for each address that a damaged record loaded, for the picture.
  std::array<std::uint64_t, tapecore::kMemoryWords / 64> damagedAddresses{};
  bool damaged = false;  ///< a checksum error, a delimiter not 0 or a cut record
};

/// Takes one part of the tape image into the load and the findings.
void takePart(MapState& state, const tapecore::TapePart& part);

/// Reads the whole tape image the reader is open on into `state`.
std::error_code mapTape(tapecore::TapeByteReader& reader, MapState& state);

/// Writes the map of what `state` holds.
std::error_code writeMap(MapState& state, tapecore::OutputFile& out);

/// The same map as one line of JSON, an object naming the file and its status; and the line of
/// a file whose map failed with `error`.
std::error_code writeMapJson(MapState& state, const std::string& name, int status,
                             tapecore::OutputFile& out);
void writeFailureJson(const std::string& name, std::error_code error, tapecore::OutputFile& out);

/// The finding's line of text, and its object in the JSON's list of findings.
std::string findingText(const Finding& finding);
void addFindingJson(MapState& state, const Finding& finding);

}  // namespace tapemap
