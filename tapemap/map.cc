#include "tapemap/map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tapecore/limits.h"
#include "tapecore/octal.h"
#include "tapecore/record.h"

namespace tapemap {
namespace {

using tapecore::AddressRange;
using tapecore::formatOctal6;
using tapecore::TapePart;
using tapecore::TapePartKind;

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The lines of the ranges and overlaps are many on a tape of scattered records, so each is put
// together in the output's own buffer, in room asked for once a line, or once for every
// kRunsAtOnce runs of records of a long list.
using Text = std::uint8_t*;

// The room of one line: its start ("overlap 000000-000000, 65536 words, records "), kRunsAtOnce
// runs of records (", " and two numbers of up to ten digits with "-" between), and its end
// (": 65536 words differ\n").
constexpr std::size_t kRunsAtOnce = 64;
constexpr std::size_t kRunRoom = 2 + 10 + 1 + 10;
constexpr std::size_t kLineRoom = 64 + kRunsAtOnce * kRunRoom + 32;

Text putText(Text at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// Pairs of decimal digits, "00" to "99".
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// How many decimal digits `n` has; most numbers of a map are short.
std::size_t decimalDigits(std::uint32_t n) {
  if (n < 10000) return n < 100 ? (n < 10 ? 1 : 2) : (n < 1000 ? 3 : 4);
  std::size_t digits = 5;
  for (std::uint32_t limit = 100000; digits < 10 && n >= limit; limit *= 10)
    ++digits;
  return digits;
}

// `n` in decimal, its digits put two at a time from the right.
Text putNumber(Text at, std::uint32_t n) {
  Text end = at + decimalDigits(n);
  Text next = end;
  for (; n >= 100; n /= 100) {
    next -= 2;
    std::memcpy(next, &kDigitPairs[2 * (n % 100)], 2);
  }
  if (n >= 10)
    std::memcpy(next - 2, &kDigitPairs[2 * n], 2);
  else
    next[-1] = static_cast<std::uint8_t>('0' + n);
  return end;
}

// "000100-000107, 8 words, "
Text putRange(Text at, AddressRange range) {
  at = tapecore::putOctal6(at, range.first);
  *at++ = '-';
  at = tapecore::putOctal6(at, range.last);
  at = putText(at, ", ");
  at = putNumber(at, range.size());
  return putText(at, range.size() == 1 ? " word, " : " words, ");
}

// The records of a range come from the load a piece at a time, so that a list of tens of
// thousands needs little room.
constexpr std::size_t kRecordsAtOnce = 4096;

// The records of one line, as a run of numbers is written: "1-3", or "7".
struct RecordRuns {
  tapecore::OutputFile& out;
  Text at;
  std::size_t runs = 0;  // written in the room asked for last
  bool written = false;  // whether any run is written
  bool open = false;     // whether first and last hold a run not yet written
  std::uint32_t first = 0;
  std::uint32_t last = 0;
};

// Every kRunsAtOnce runs, what the line holds so far is kept and room asked for again.
void putRun(RecordRuns& line) {
  if (line.runs == kRunsAtOnce) {
    line.out.commit(line.at);
    line.at = line.out.reserve(kLineRoom);
    line.runs = 0;
  }
  if (line.written) line.at = putText(line.at, ", ");
  line.at = putNumber(line.at, line.first);
  if (line.last > line.first) {
    *line.at++ = '-';
    line.at = putNumber(line.at, line.last);
  }
  ++line.runs;
  line.written = true;
}

void addRecord(RecordRuns& line, std::uint32_t record) {
  if (line.open && record == line.last + 1) {
    line.last = record;
    return;
  }
  if (line.open) putRun(line);
  line.first = line.last = record;
  line.open = true;
}

// "record 3" or "records 1-3, 7": the records that loaded `range` (with `firstToo`: first and
// last), in increasing order, runs shortened.
Text putRecords(tapecore::OutputFile& out, Text at, const tapecore::Load& load, AddressRange range,
                bool firstToo, std::vector<std::uint32_t>& records) {
  tapecore::recordsFrom(load, range, firstToo, 0, kRecordsAtOnce, records);
  // A first piece of one record is all: a longer list fills a piece with more.
  RecordRuns line{out, putText(at, records.size() == 1 ? "record " : "records ")};
  for (;;) {
    for (std::uint32_t record : records)
      addRecord(line, record);
    if (records.size() < kRecordsAtOnce) break;
    tapecore::recordsFrom(load, range, firstToo, records.back() + 1, kRecordsAtOnce, records);
  }
  if (line.open) putRun(line);
  return line.at;
}

std::string recordAt(const Finding& finding) {
  return "record " + std::to_string(finding.record) + " at offset " +
         std::to_string(finding.offset);
}

// ", address 001000", where the record got as far as its address.
std::string addressOf(const Finding& finding) {
  return finding.hasAddress ? ", address " + formatOctal6(finding.address) : "";
}

void note(MapState& state, const Finding& finding) {
  if (state.form == MapForm::json)
    addFindingJson(state, finding);
  else
    state.findings.add(findingText(finding));
}

// A finding of the record the part holds, the latest applied.
Finding recordFinding(const MapState& state, Finding::Kind kind, const TapePart& part) {
  Finding finding{kind};
  finding.record = state.load.records();
  finding.offset = part.offset;
  finding.address = part.record.address;
  finding.hasAddress = tapecore::reachOf(part.record.count, part.length).address;
  return finding;
}

void takeZeros(MapState& state, const TapePart& part) {
  if (part.toEnd) state.zerosAtEnd = part.length;
  if (!state.recordSeen || part.toEnd || part.length < tapecore::kJoinEndingZeros) return;
  Finding finding{Finding::zeroRun};
  finding.offset = part.offset;
  finding.length = part.length;
  note(state, finding);
}

void noteWrap(MapState& state, const TapePart& part, std::size_t words) {
  Finding finding = recordFinding(state, Finding::wraps, part);
  finding.words = words;
  finding.last = static_cast<std::uint16_t>(part.record.address + words - 1);
  note(state, finding);
}

// What tapeshow stops at, noted once the record is loaded and numbered: a count above its limit,
// and a delimiter that is not 0, which tapejoin writes as 0 instead. The delimiter of a record cut
// off before it is not there to be read: the cut record says so.
void noteStops(MapState& state, const TapePart& part) {
  const tapecore::TapeRecord& record = part.record;
  tapecore::RecordReach reach = tapecore::reachOf(record.count, part.length);
  if (record.count > tapecore::kMaxShownCount) {
    Finding finding = recordFinding(state, Finding::countAbove, part);
    finding.count = record.count;
    note(state, finding);
  }
  if (reach.delimiter && record.delimiter != 0) {
    state.damaged = true;
    Finding finding = recordFinding(state, Finding::delimiterNot0, part);
    finding.stored = record.delimiter;
    note(state, finding);
  }
}

// The last record is followed by fewer zeros than end tapelist's reading, or by none.
void noteEnd(MapState& state) {
  if (!state.lastWhole || state.zerosAtEnd >= tapecore::kListEndingZeros) return;
  Finding finding{Finding::noTrailer};
  finding.record = state.load.records();
  finding.offset = state.lastOffset;
  finding.length = state.zerosAtEnd;
  note(state, finding);
}

void noteDamagedAddresses(MapState& state, std::uint16_t address, std::size_t words) {
  for (std::size_t i = 0; i < words; ++i) {
    auto at = static_cast<std::uint16_t>(address + i);
    state.damagedAddresses[at / 64] |= std::uint64_t{1} << at % 64;
  }
}

// A record, whole or cut (which loads the words the file holds whole, none without its address),
// and what loading it found.
void takeRecord(MapState& state, const TapePart& part) {
  const tapecore::TapeRecord& record = part.record;
  tapecore::AppliedPart applied = tapecore::applyPart(state.load, part);
  noteStops(state, part);
  if (applied.checksumError) {
    state.damaged = true;
    Finding finding = recordFinding(state, Finding::checksumError, part);
    finding.stored = record.checksum;
    finding.computed = applied.checksum;
    note(state, finding);
  }
  if (applied.cut) {
    state.damaged = true;
    Finding finding = recordFinding(state, Finding::cutOff, part);
    finding.hasAddress = applied.addressHeld;
    finding.words = applied.wordsHeld;
    finding.count = record.count;
    note(state, finding);
  }
  if (tapecore::wrapsAround(record.address, applied.wordsHeld))
    noteWrap(state, part, applied.wordsHeld);
  bool badDelimiter = tapecore::reachOf(record.count, part.length).delimiter && record.delimiter;
  if (applied.checksumError || applied.cut || badDelimiter)
    noteDamagedAddresses(state, record.address, applied.wordsHeld);
}

void writeText(tapecore::OutputFile& out, const std::string& text) {
  out.write(text.data(), text.size());
}

// The records of each range go through one list, with room at once for the most a piece needs,
// so that it never grows in steps that would leave smaller rooms behind in the heap.
std::vector<std::uint32_t> recordList() {
  std::vector<std::uint32_t> records;
  records.reserve(2 * kRecordsAtOnce);
  return records;
}

void writeRanges(const tapecore::Load& load, tapecore::OutputFile& out,
                 std::vector<std::uint32_t>& records) {
  for (auto range = tapecore::nextLoadedRange(load, 0); range;
       range = tapecore::nextLoadedRange(load, range->last + 1)) {
    Text at = putRange(out.reserve(kLineRoom), *range);
    at = putRecords(out, at, load, *range, false, records);
    *at++ = '\n';
    out.commit(at);
  }
}

// ": no word differs", ": 1 word differs" or ": 5 words differ", and the line's end.
Text putDiffering(Text at, std::uint32_t changed) {
  if (changed == 0) return putText(at, ": no word differs\n");
  at = putNumber(putText(at, ": "), changed);
  return putText(at, changed == 1 ? " word differs\n" : " words differ\n");
}

void writeOverlaps(const tapecore::Load& load, tapecore::OutputFile& out,
                   std::vector<std::uint32_t>& records) {
  for (auto range = tapecore::nextReloadedRange(load, 0); range;
       range = tapecore::nextReloadedRange(load, range->last + 1)) {
    Text at = putRange(putText(out.reserve(kLineRoom), "overlap "), *range);
    at = putRecords(out, at, load, *range, true, records);
    out.commit(putDiffering(at, tapecore::changedWords(load, *range)));
  }
}

}  // namespace

std::string findingText(const Finding& finding) {
  using tapecore::kListEndingZeros;
  using tapecore::kMaxShownCount;
  switch (finding.kind) {
    case Finding::countAbove:
      return "count above " + std::to_string(kMaxShownCount) + ": " + recordAt(finding) +
             addressOf(finding) + ": " + counted(finding.count, "word", "words") +
             "; tapeshow stops there\n";
    case Finding::delimiterNot0:
      return "delimiter not 0: " + recordAt(finding) + addressOf(finding) + ": " +
             formatOctal6(finding.stored) + "; tapeshow stops there, tapejoin writes 0\n";
    case Finding::checksumError:
      return "checksum error: " + recordAt(finding) + addressOf(finding) + ": stored " +
             formatOctal6(finding.stored) + ", computed " + formatOctal6(finding.computed) + "\n";
    case Finding::cutOff:
      return "cut off: " + recordAt(finding) + addressOf(finding) + ": " +
             std::to_string(finding.words) + " of its " + counted(finding.count, "word", "words") +
             "\n";
    case Finding::wraps:
      return "wraps: " + recordAt(finding) + addressOf(finding) + ", " +
             counted(finding.words, "word", "words") + ": past 177777 to " +
             formatOctal6(finding.last) + "\n";
    case Finding::zeroRun:
      return "zero run: " + std::to_string(finding.length) + " bytes at offset " +
             std::to_string(finding.offset) + " end " +
             (finding.length >= kListEndingZeros ? "tapejoin's and tapelist's" : "tapejoin's") +
             " reading\n";
    case Finding::noTrailer:
      return "no trailer: " + counted(finding.length, "zero byte", "zero bytes") +
             " after record " + std::to_string(finding.record) + " at offset " +
             std::to_string(finding.offset) + ", fewer than the " +
             std::to_string(kListEndingZeros) + " that end tapelist's reading\n";
  }
  return "";
}

void takePart(MapState& state, const TapePart& part) {
  switch (part.kind) {
    case TapePartKind::zeros:
      takeZeros(state, part);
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

std::error_code writeMap(MapState& state, tapecore::OutputFile& out) {
  writeText(out, counted(state.load.records(), "record", "records") + ", " +
                     counted(state.load.wordsApplied(), "word", "words") + "\n");
  std::vector<std::uint32_t> records = recordList();
  writeRanges(state.load, out, records);
  writeOverlaps(state.load, out, records);
  return state.findings.writeTo(out);
}

}  // namespace tapemap
