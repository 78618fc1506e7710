#include "tapemap/map.h"

#include "tapecore/limits.h"
#include "tapecore/record.h"

namespace tapemap {
namespace {

using tapecore::TapePart;
using tapecore::TapePartKind;
using Kind = Finding::Kind;

// A finding about the record just taken, the last one the load counts.
Finding aboutRecord(const MapState& state, const TapePart& part, Kind kind) {
  Finding finding;
  finding.kind = kind;
  finding.record = state.map.load.records();
  finding.offset = part.offset;
  finding.address = part.record.address;
  finding.count = part.record.count;
  return finding;
}

// A run of zeros, after a record and before another, as long as ends tapejoin's reading; one
// that runs to the end may be the trailer.
void noteZeroRun(MapState& state, const TapePart& part) {
  if (part.toEnd) state.zerosAtEnd = part.length;
  if (!state.recordSeen || part.toEnd || part.length < tapecore::kJoinEndingZeros) return;
  Finding finding;
  finding.kind = Kind::zeroRun;
  finding.offset = part.offset;
  finding.zeros = part.length;
  state.map.findings.add(finding);
}

// What tapeshow stops at, noted once the record is loaded and numbered: a count above its limit,
// and a delimiter that is not 0, which tapejoin writes as 0 instead. The delimiter of a record cut
// off before it is not there to be read: the cut record says so.
void noteStops(MapState& state, const TapePart& part) {
  const tapecore::TapeRecord& record = part.record;
  tapecore::RecordReach reach = tapecore::reachOf(record.count, part.length);
  Finding finding = aboutRecord(state, part, Kind::countAboveShown);
  finding.addressHeld = reach.address;
  if (record.count > tapecore::kMaxShownCount) state.map.findings.add(finding);
  if (reach.delimiter && record.delimiter != 0) {
    state.map.damaged = true;
    finding.kind = Kind::delimiterNotZero;
    finding.delimiter = record.delimiter;
    state.map.findings.add(finding);
  }
}

// The last record is followed by fewer zeros than end tapelist's reading, or by none.
void noteEnd(MapState& state) {
  if (!state.lastWhole || state.zerosAtEnd >= tapecore::kListEndingZeros) return;
  Finding finding;
  finding.kind = Kind::noTrailer;
  finding.record = state.map.load.records();
  finding.offset = state.lastOffset;
  finding.zeros = state.zerosAtEnd;
  state.map.findings.add(finding);
}

// A record, whole or cut (which loads the words the file holds whole, none without its address),
// and what loading it found.
void takeRecord(MapState& state, const TapePart& part) {
  tapecore::AppliedPart applied = tapecore::applyPart(state.map.load, part);
  noteStops(state, part);
  if (applied.checksumError) {
    state.map.damaged = true;
    Finding finding = aboutRecord(state, part, Kind::checksumError);
    finding.addressHeld = true;
    finding.stored = part.record.checksum;
    finding.computed = applied.checksum;
    state.map.findings.add(finding);
  }
  if (applied.cut) {
    state.map.damaged = true;
    Finding finding = aboutRecord(state, part, Kind::cutOff);
    finding.addressHeld = applied.addressHeld;
    finding.words = applied.wordsHeld;
    state.map.findings.add(finding);
  }
  if (tapecore::wrapsAround(part.record.address, applied.wordsHeld)) {
    Finding finding = aboutRecord(state, part, Kind::wraps);
    finding.addressHeld = true;
    finding.words = applied.wordsHeld;
    state.map.findings.add(finding);
  }
}

}  // namespace

void recordsOf(const TapeMap& map, RangeKind kind, tapecore::AddressRange range, std::uint32_t from,
               std::size_t most, std::vector<std::uint32_t>& records) {
  tapecore::recordsFrom(map.load, range, kind == RangeKind::overlap, from, most, records);
}

std::uint32_t changedWords(const TapeMap& map, tapecore::AddressRange range) {
  return tapecore::changedWords(map.load, range);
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
  tapecore::TapeScanner scanner(reader);
  TapePart part;
  do {
    if (auto error = scanner.next(part)) return error;
    takePart(state, part);
  } while (part.kind != TapePartKind::end);
  return {};
}

}  // namespace tapemap
