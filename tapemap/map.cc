#include "tapemap/map.h"

#include "tapecore/limits.h"
#include "tapecore/record.h"

namespace tapemap {
namespace {

using tapecore::TapePart;
using tapecore::TapePartKind;
// A finding of the record the part holds, the latest applied.
Finding recordFinding(const MapState& state, Finding::Kind kind, const TapePart& part) {
  Finding finding{kind};
  finding.record = state.map.load.records();
  finding.offset = part.offset;
  finding.address = part.record.address;
  finding.hasAddress = tapecore::reachOf(part.record.count, part.length).address;
  return finding;
}

// A run of zeros, after a record and before another, as long as ends tapejoin's reading; one
// that runs to the end may be the trailer.
void noteZeroRun(MapState& state, const TapePart& part) {
  if (part.toEnd) state.zerosAtEnd = part.length;
  if (!state.recordSeen || part.toEnd || part.length < tapecore::kJoinEndingZeros) return;
  Finding finding{Finding::zeroRun};
  finding.offset = part.offset;
  finding.length = part.length;
  state.map.findings.add(finding);
}

void noteWrap(MapState& state, const TapePart& part, std::size_t words) {
  Finding finding = recordFinding(state, Finding::wraps, part);
  finding.words = words;
  finding.last = static_cast<std::uint16_t>(part.record.address + words - 1);
  state.map.findings.add(finding);
}

// What tapeshow stops at, noted once the record is loaded and numbered: a count above its limit,
// and a delimiter that is not 0, which tapejoin writes as 0 instead. The delimiter of a record cut
// off before it is not there to be read: the cut record says so. Most records give neither, and
// are not looked at further.
void noteStops(MapState& state, const TapePart& part) {
  const tapecore::TapeRecord& record = part.record;
  bool badDelimiter =
      record.delimiter != 0 && tapecore::reachOf(record.count, part.length).delimiter;
  if (record.count <= tapecore::kMaxShownCount && !badDelimiter) return;
  if (record.count > tapecore::kMaxShownCount) {
    Finding finding = recordFinding(state, Finding::countAbove, part);
    finding.count = record.count;
    state.map.findings.add(finding);
  }
  if (badDelimiter) {
    state.map.damaged = true;
    Finding finding = recordFinding(state, Finding::delimiterNot0, part);
    finding.stored = record.delimiter;
    state.map.findings.add(finding);
  }
}

// The last record is followed by fewer zeros than end tapelist's reading, or by none.
void noteEnd(MapState& state) {
  if (!state.lastWhole || state.zerosAtEnd >= tapecore::kListEndingZeros) return;
  Finding finding{Finding::noTrailer};
  finding.record = state.map.load.records();
  finding.offset = state.lastOffset;
  finding.length = state.zerosAtEnd;
  state.map.findings.add(finding);
}

void noteDamagedAddresses(MapState& state, std::uint16_t address, std::size_t words) {
  for (std::size_t i = 0; i < words; ++i) {
    auto at = static_cast<std::uint16_t>(address + i);
    state.map.damagedAddresses[at / 64] |= std::uint64_t{1} << at % 64;
  }
}

// A record, whole or cut (which loads the words the file holds whole, none without its address),
// and what loading it found.
void takeRecord(MapState& state, const TapePart& part) {
  const tapecore::TapeRecord& record = part.record;
  tapecore::AppliedPart applied = tapecore::applyPart(state.map.load, part);
  if (record.count > tapecore::kMaxShownCount || record.delimiter != 0) noteStops(state, part);
  if (applied.checksumError) {
    state.map.damaged = true;
    Finding finding = recordFinding(state, Finding::checksumError, part);
    finding.stored = record.checksum;
    finding.computed = applied.checksum;
    state.map.findings.add(finding);
  }
  if (applied.cut) {
    state.map.damaged = true;
    Finding finding = recordFinding(state, Finding::cutOff, part);
    finding.hasAddress = applied.addressHeld;
    finding.words = applied.wordsHeld;
    finding.count = record.count;
    state.map.findings.add(finding);
  }
  if (tapecore::wrapsAround(record.address, applied.wordsHeld))
    noteWrap(state, part, applied.wordsHeld);
  bool badDelimiter =
      record.delimiter != 0 && tapecore::reachOf(record.count, part.length).delimiter;
  if (applied.checksumError || applied.cut || badDelimiter)
    noteDamagedAddresses(state, record.address, applied.wordsHeld);
}

}  // namespace

std::uint32_t changedWords(const TapeMap& map, tapecore::AddressRange range) {
  return map.load.changedWords(range);
}

void takePart(MapState& state, const TapePart& part) {
  switch (part.kind) {
    case TapePartKind::zeros:
      noteZeroRun(state, part);
      return;
    case TapePartKind::record:
    case TapePartKind::cutRecord:
      state.recordSeen = true;
      state.lastWhole = part.kind == TapePartKind::record;
      state.lastOffset = part.offset;
      state.zerosAtEnd = 0;
      takeRecord(state, part);
      return;
    case TapePartKind::end:
      noteEnd(state);
      return;
  }
}

std::error_code mapTape(tapecore::TapeByteReader& reader, MapState& state) {
  if (auto error = state.map.load.error()) return error;
  tapecore::TapeScanner scanner(reader);
  TapePart part;
  do {
    if (auto error = scanner.next(part)) return error;
    takePart(state, part);
  } while (part.kind != TapePartKind::end);
  return {};
}

}  // namespace tapemap
