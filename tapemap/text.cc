#include "tapemap/text.h"

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "tapecore/limits.h"
#include "tapecore/octal.h"
#include "tapecore/record.h"

namespace tapemap {
namespace {

using tapecore::AddressRange;
using tapecore::formatOctal6;

// The pieces of a line of text, joined in one room. (Chains of operator+ on strings make g++ 12
// warn of an overlapping copy that cannot happen, on 32-bit machines.)
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::size_t size = 0;
  for (std::string_view piece : pieces)
    size += piece.size();
  std::string text;
  text.reserve(size);
  for (std::string_view piece : pieces)
    text.append(piece);
  return text;
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return joined({std::to_string(n), " ", n == 1 ? one : many});
}

// The lines of the ranges and overlaps are many on a tape of scattered records, so each is put
// together in the output's own buffer, in room asked for once a line, or once for every
// kRunsAtOnce runs of records of a long list; the functions that put a piece of a line there
// take where it goes and return where it ends.
//
// The room of one line: its start ("overlap 000000-000000, 65536 words, records "), kRunsAtOnce
// runs of records (", " and two numbers of up to ten digits with "-" between), and its end
// (": 65536 words differ\n").
constexpr std::size_t kRunsAtOnce = 64;
constexpr std::size_t kRunRoom = 2 + 10 + 1 + 10;
constexpr std::size_t kLineRoom = 64 + kRunsAtOnce * kRunRoom + 32;

std::uint8_t* putText(std::uint8_t* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// "000100-000107, 8 words, "
std::uint8_t* putRange(std::uint8_t* at, AddressRange range) {
  at = tapecore::putOctal6(at, range.first);
  *at++ = '-';
  at = tapecore::putOctal6(at, range.last);
  at = putText(at, ", ");
  at = tapecore::putDecimal(at, range.size());
  return putText(at, range.size() == 1 ? " word, " : " words, ");
}

// The records of one line, as a run of numbers is written: "1-3", or "7".
struct RecordRuns {
  tapecore::OutputFile& out;
  std::uint8_t* at;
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
  line.at = tapecore::putDecimal(line.at, line.first);
  if (line.last > line.first) {
    *line.at++ = '-';
    line.at = tapecore::putDecimal(line.at, line.last);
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

// The map and the output being written.
struct Writer {
  const TapeMap& map;
  tapecore::OutputFile& out;
};

// "record 3" or "records 1-3, 7": the records of the range, in increasing order, runs shortened.
// They come from the map a piece at a time, so that a list of tens of thousands needs little
// room.
std::uint8_t* putRecords(Writer& writer, std::uint8_t* at, RangeKind kind, AddressRange range) {
  RecordRuns line{writer.out, at};
  bool begun = false;
  forEachRecordPiece(writer.map, kind, range, [&](std::span<const std::uint32_t> piece) {
    // A first piece of one record is all: a longer list fills a piece with more.
    if (!begun) line.at = putText(line.at, piece.size() == 1 ? "record " : "records ");
    begun = true;
    for (std::uint32_t record : piece)
      addRecord(line, record);
  });
  if (!begun) line.at = putText(line.at, "records ");
  if (line.open) putRun(line);
  return line.at;
}

void writeRanges(Writer& writer) {
  forEachRange(writer.map, RangeKind::loaded, [&](AddressRange range) {
    std::uint8_t* at = putRange(writer.out.reserve(kLineRoom), range);
    at = putRecords(writer, at, RangeKind::loaded, range);
    *at++ = '\n';
    writer.out.commit(at);
  });
}

// ": no word differs", ": 1 word differs" or ": 5 words differ", and the line's end.
std::uint8_t* putDiffering(std::uint8_t* at, std::uint32_t changed) {
  if (changed == 0) return putText(at, ": no word differs\n");
  at = tapecore::putDecimal(putText(at, ": "), changed);
  return putText(at, changed == 1 ? " word differs\n" : " words differ\n");
}

void writeOverlaps(Writer& writer) {
  forEachRange(writer.map, RangeKind::overlap, [&](AddressRange range) {
    std::uint8_t* at = putRange(putText(writer.out.reserve(kLineRoom), "overlap "), range);
    at = putRecords(writer, at, RangeKind::overlap, range);
    writer.out.commit(putDiffering(at, changedWords(writer.map, range)));
  });
}

std::string recordAt(const Finding& finding) {
  return joined(
      {"record ", std::to_string(finding.record), " at offset ", std::to_string(finding.offset)});
}

// ", address 001000", where the record got as far as its address.
std::string addressOf(const Finding& finding) {
  return finding.hasAddress ? joined({", address ", formatOctal6(finding.address)}) : "";
}

void writeLine(tapecore::OutputFile& out, const std::string& line) {
  out.write(line.data(), line.size());
}

}  // namespace

std::string findingText(const Finding& finding) {
  using tapecore::kListEndingZeros;
  using tapecore::kMaxShownCount;
  switch (finding.kind) {
    case Finding::countAbove:
      return joined({"count above ", std::to_string(kMaxShownCount), ": ", recordAt(finding),
                     addressOf(finding), ": ", counted(finding.count, "word", "words"),
                     "; tapeshow stops there\n"});
    case Finding::delimiterNot0:
      return joined({"delimiter not 0: ", recordAt(finding), addressOf(finding), ": ",
                     formatOctal6(finding.stored), "; tapeshow stops there, tapejoin writes 0\n"});
    case Finding::checksumError:
      return joined({"checksum error: ", recordAt(finding), addressOf(finding), ": stored ",
                     formatOctal6(finding.stored), ", computed ", formatOctal6(finding.computed),
                     "\n"});
    case Finding::cutOff:
      return joined({"cut off: ", recordAt(finding), addressOf(finding), ": ",
                     std::to_string(finding.words), " of its ",
                     counted(finding.count, "word", "words"), "\n"});
    case Finding::wraps:
      return joined({"wraps: ", recordAt(finding), addressOf(finding), ", ",
                     counted(finding.words, "word", "words"), ": past 177777 to ",
                     formatOctal6(finding.last), "\n"});
    case Finding::zeroRun:
      return joined(
          {"zero run: ", std::to_string(finding.length), " bytes at offset ",
           std::to_string(finding.offset), " end ",
           finding.length >= kListEndingZeros ? "tapejoin's and tapelist's" : "tapejoin's",
           " reading\n"});
    case Finding::noTrailer:
      return joined({"no trailer: ", counted(finding.length, "zero byte", "zero bytes"), " after ",
                     recordAt(finding), ", fewer than the ", std::to_string(kListEndingZeros),
                     " that end tapelist's reading\n"});
  }
  return "";
}

std::error_code writeMapText(TapeMap& map, tapecore::OutputFile& out) {
  writeLine(out, joined({counted(recordCount(map), "record", "records"), ", ",
                         counted(wordCount(map), "word", "words"), "\n"}));
  Writer writer{map, out};
  writeRanges(writer);
  writeOverlaps(writer);
  return map.findings.forEach(
      [&](const Finding& finding) { writeLine(out, findingText(finding)); });
}

}  // namespace tapemap
