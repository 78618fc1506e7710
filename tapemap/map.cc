#include "tapemap/map.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

// The lines of the ranges and overlaps are many on a tape of scattered records, so they are
// built by appending to one line, which keeps its room from one line to the next.
void appendNumber(std::string& line, std::uint64_t n) {
  char digits[20];
  line.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

// "000100-000107, 8 words", put together in place and appended at once.
void appendRange(std::string& line, AddressRange range) {
  char text[32];
  tapecore::putOctal6(reinterpret_cast<std::uint8_t*>(text), range.first);
  text[6] = '-';
  tapecore::putOctal6(reinterpret_cast<std::uint8_t*>(text + 7), range.last);
  std::memcpy(text + 13, ", ", 2);
  char* end = std::to_chars(text + 15, text + sizeof text, range.size()).ptr;
  std::string_view unit = range.size() == 1 ? " word" : " words";
  line.append(text, end).append(unit);
}

// "record 3" or "records 1-3, 7": the numbers in increasing order, runs shortened. A long list
// goes out in pieces, so that the line never holds more than a few KiB.
void appendRecords(std::string& line, const std::vector<std::uint32_t>& records,
                   tapecore::OutputFile& out) {
  constexpr std::size_t kPiece = 4096;
  line += records.size() == 1 ? "record " : "records ";
  for (std::size_t i = 0; i < records.size();) {
    if (line.size() > kPiece) {
      out.write(line.data(), line.size());
      line.clear();
    }
    std::size_t j = i;
    while (j + 1 < records.size() && records[j + 1] == records[j] + 1)
      ++j;
    // ", 7" or ", 1-3", put together in place and appended at once.
    // Room for ", ", a number of up to ten digits, "-" and another such number.
    char text[32];
    char* end = text;
    if (i > 0) end = std::copy_n(", ", 2, end);
    end = std::to_chars(end, text + 12, records[i]).ptr;
    if (j > i) {
      *end++ = '-';
      end = std::to_chars(end, text + sizeof text, records[j]).ptr;
    }
    line.append(text, end);
    i = j + 1;
  }
}

std::string recordAt(const MapState& state, const TapePart& part) {
  return "record " + std::to_string(state.load.records()) + " at offset " +
         std::to_string(part.offset);
}

void takeZeros(MapState& state, const TapePart& part) {
  if (!state.recordSeen || part.toEnd || part.length < kJoinEndingZeros) return;
  std::string readers =
      part.length >= kListEndingZeros ? "tapejoin's and tapelist's" : "tapejoin's";
  state.findings.add("zero run: " + std::to_string(part.length) + " bytes at offset " +
                     std::to_string(part.offset) + " end " + readers + " reading\n");
}

void noteWrap(MapState& state, const TapePart& part, std::size_t words) {
  const tapecore::TapeRecord& record = part.record;
  if (!tapecore::wrapsAround(record.address, words)) return;
  auto last = static_cast<std::uint16_t>(record.address + words - 1);
  state.findings.add("wraps: " + recordAt(state, part) + ", address " +
                     formatOctal6(record.address) + ", " + counted(words, "word", "words") +
                     ": past 177777 to " + formatOctal6(last) + "\n");
}

void takeRecord(MapState& state, const TapePart& part) {
  const tapecore::TapeRecord& record = part.record;
  std::uint16_t computed = state.load.apply(record.address, record.words);
  if (computed != record.checksum) {
    state.damaged = true;
    state.findings.add("checksum error: " + recordAt(state, part) + ", address " +
                       formatOctal6(record.address) + ": stored " + formatOctal6(record.checksum) +
                       ", computed " + formatOctal6(computed) + "\n");
  }
  noteWrap(state, part, record.words.size());
}

// A cut record loads the words the file holds whole; without its address it loads none.
void takeCutRecord(MapState& state, const TapePart& part) {
  const tapecore::TapeRecord& record = part.record;
  tapecore::RecordReach reach = tapecore::reachOf(record.count, part.length);
  state.load.apply(record.address, record.words.first(reach.words));
  state.damaged = true;
  std::string where = recordAt(state, part);
  if (reach.address) where += ", address " + formatOctal6(record.address);
  state.findings.add("cut off: " + where + ": " + std::to_string(reach.words) + " of its " +
                     counted(record.count, "word", "words") + "\n");
  noteWrap(state, part, reach.words);
}

void writeText(tapecore::OutputFile& out, const std::string& text) {
  out.write(text.data(), text.size());
}

void writeRanges(const tapecore::Load& load, tapecore::OutputFile& out) {
  std::string line;
  std::vector<std::uint32_t> records;
  for (auto range = tapecore::nextLoadedRange(load, 0); range;
       range = tapecore::nextLoadedRange(load, range->last + 1)) {
    line.clear();
    appendRange(line, *range);
    line += ", ";
    tapecore::recordsHolding(load, *range, records);
    appendRecords(line, records, out);
    line += '\n';
    writeText(out, line);
  }
}

void writeOverlaps(const tapecore::Load& load, tapecore::OutputFile& out) {
  std::string line;
  std::vector<std::uint32_t> records;
  for (auto range = tapecore::nextReloadedRange(load, 0); range;
       range = tapecore::nextReloadedRange(load, range->last + 1)) {
    line = "overlap ";
    appendRange(line, *range);
    line += ", ";
    tapecore::recordsFirstAndLast(load, *range, records);
    appendRecords(line, records, out);
    std::uint32_t changed = tapecore::changedWords(load, *range);
    if (changed == 0) {
      line += ": no word differs\n";
    } else {
      line += ": ";
      appendNumber(line, changed);
      line += changed == 1 ? " word differs\n" : " words differ\n";
    }
    writeText(out, line);
  }
}

}  // namespace

void takePart(MapState& state, const TapePart& part) {
  switch (part.kind) {
    case TapePartKind::zeros:
      takeZeros(state, part);
      return;
    case TapePartKind::record:
      state.recordSeen = true;
      takeRecord(state, part);
      return;
    case TapePartKind::cutRecord:
      state.recordSeen = true;
      takeCutRecord(state, part);
      return;
    case TapePartKind::end:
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
  writeRanges(state.load, out);
  writeOverlaps(state.load, out);
  return state.findings.writeTo(out);
}

}  // namespace tapemap
