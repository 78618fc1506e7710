/*
 * Loads a tape image word by word and shows where two such loads differ, as text, as JSON or as a
 * picture. loadTape drives a TapeScanner until the end of the file and fills a LoadedTape,
 * counting damage on the way; damageNote later puts those counts into words. The writers and
 * diffPicture need two finished loads, which they read without changing, and walk the addresses
 * upward, so output comes in address order.
 */
#include "tapediff/diff.h"

#include <cstring>
#include <string_view>

#include "tapecore/octal.h"
#include "tapecore/record.h"
#include "tapecore/scanner.h"

namespace tapediff {
namespace {

using tapecore::Load;

bool differsAt(const Load& a, const Load& b, std::uint32_t address) {
  bool inA = a.isLoaded(address), inB = b.isLoaded(address);
  // Once the first test fails, both images load the address or neither does, so inA alone decides
  // whether there are words to compare.
  return inA != inB || (inA && a.word(address) != b.word(address));
}

// The column of a word, or the mark where nothing is loaded, with two blanks after it.
std::uint8_t* putWord(std::uint8_t* at, const Load& load, std::uint32_t address) {
  if (load.isLoaded(address)) return tapecore::putOctalColumn(at, load.word(address));
  std::memcpy(at, kNothingLoaded, 6);
  std::memcpy(at + 6, "  ", 2);
  return at + 8;
}

// The JSON of a line is put together straight in the output's buffer, as the text's is: there is
// one for each address that differs, up to 65536. Its layout is the JSON writer's
// (program/json.h), field for field.
std::uint8_t* put(std::uint8_t* at, std::string_view text) {
  // The caller must have reserved room for the text. No NUL is written; the next piece starts
  // right at the returned position.
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

// ,"a":N,"aOctal":"NNNNNN", or ,"a":null,"aOctal":null where the image loads nothing.
std::uint8_t* putWordJson(std::uint8_t* at, char name, const Load& load, std::uint32_t address) {
  at = put(at, ",\"");
  *at++ = static_cast<std::uint8_t>(name);
  at = put(at, "\":");
  if (!load.isLoaded(address)) {
    at = put(at, "null,\"");
    *at++ = static_cast<std::uint8_t>(name);
    return put(at, "Octal\":null");
  }
  // A word 8 of image a gives ,"a":8,"aOctal":"000010".
  std::uint16_t word = load.word(address);
  at = put(tapecore::putDecimal(at, word), ",\"");
  *at++ = static_cast<std::uint8_t>(name);
  at = tapecore::putOctal6(put(at, "Octal\":\""), word);
  *at = '"';
  return at + 1;
}

// The most one line takes.
constexpr std::size_t kJsonLineRoom = 160;

// The marks of an address in the picture of two loads.
enum DiffMark : std::uint8_t { kSame = 1, kOnlyA = 2, kOnlyB = 4, kOtherWords = 8 };

// The order matters: diffEntryOf returns indexes into this table.
constexpr tapemap::LegendEntry kDiffEntries[] = {
    {'.', "", "#e8e8e8", "loaded by neither"},
    {'#', "32", "#2e8b57", "the same in both"},
    {'<', "35", "#9932cc", "loaded by a only"},
    {'>', "34", "#1e90ff", "loaded by b only"},
    {'X', "1;31", "#dc143c", "other words, or some of each"},
};

// The marks may be several addresses' bits joined, and the strongest difference wins. kSame with
// kOnlyA (3) gives entry 2, '<'; kOnlyA with kOnlyB (6) gives entry 4, 'X', although no single
// address holds other words.
std::size_t diffEntryOf(std::uint8_t marks) {
  if (marks & kOtherWords || (marks & kOnlyA && marks & kOnlyB)) return 4;
  if (marks & kOnlyB) return 3;
  if (marks & kOnlyA) return 2;
  return marks & kSame ? 1 : 0;
}

std::uint8_t diffMarks(const Load& a, const Load& b, std::uint32_t address) {
  bool inA = a.isLoaded(address), inB = b.isLoaded(address);
  if (inA && inB) return a.word(address) == b.word(address) ? kSame : kOtherWords;
  return inA ? kOnlyA : inB ? kOnlyB : 0;
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// The counts are added to what `tape` already holds, so it should come in fresh. After a failed
// read it keeps what was loaded up to there.
std::error_code loadTape(tapecore::TapeByteReader& reader, LoadedTape& tape) {
  if (auto error = tape.load.error()) return error;
  tapecore::TapeScanner scanner(reader);
  tapecore::TapePart part;
  for (;;) {
    if (auto error = scanner.next(part)) return error;
    if (part.kind == tapecore::TapePartKind::end) return {};
    const tapecore::TapeRecord& record = part.record;
    // The delimiter is a record's second byte: a record cut off after its count has length 1 and
    // no delimiter in the file to judge.
    if (part.kind != tapecore::TapePartKind::zeros && part.length >= 2 && record.delimiter != 0)
      ++tape.badDelimiters;
    tapecore::AppliedPart applied = tapecore::applyPart(tape.load, part);
    tape.checksumErrors += applied.checksumError;
    tape.cutRecords += applied.cut;
  }
}

bool loadsDiffer(const Load& a, const Load& b) {
  return !a.sameWords(b);
}

void writeDifferences(const Load& a, const Load& b, tapecore::OutputFile& out) {
  for (std::uint32_t address = 0; address < tapecore::kMemoryWords; ++address) {
    if (!differsAt(a, b, address)) continue;
    std::uint8_t* line = out.reserve(3 * 8);
    std::uint8_t* at =
        putWord(putWord(tapecore::putOctalColumn(line, address), a, address), b, address);
    // Three columns of 8 end at line + 24; the newline goes to line[22], and 23 bytes are
    // committed.
    at[-2] = '\n';  // the last column ends the line instead of its blanks
    out.commit(at - 1);
  }
}

void writeDifferencesJson(const Load& a, const Load& b, tapecore::OutputFile& out) {
  for (std::uint32_t address = 0; address < tapecore::kMemoryWords; ++address) {
    if (!differsAt(a, b, address)) continue;
    // The longest line, with five-digit address and words, takes 109 bytes, so the room suffices.
    std::uint8_t* at = out.reserve(kJsonLineRoom);
    at = tapecore::putDecimal(put(at, "{\"format\":1,\"address\":"), address);
    at = tapecore::putOctal6(put(at, ",\"addressOctal\":\""), address);
    *at++ = '"';
    at = putWordJson(putWordJson(at, 'a', a, address), 'b', b, address);
    out.commit(put(at, "}\n"));
  }
}

// A const at namespace scope is local to its source file by default; the extern declaration in
// diff.h lets main.cc use this one.
const tapemap::Legend kDiffLegend{kDiffEntries, diffEntryOf};

tapemap::Picture diffPicture(const Load& a, const Load& b, std::size_t width) {
  tapemap::Picture picture = tapemap::emptyPicture(width);
  for (std::uint32_t address = 0; address < tapecore::kMemoryWords; ++address)
    tapemap::mark(picture, address, diffMarks(a, b, address));
  return picture;
}

// Two checksum errors and one cut record give "2 checksum errors, 1 record cut off; compared as it
// loads".
std::string damageNote(const LoadedTape& tape) {
  std::string note;
  if (tape.checksumErrors > 0)
    note = counted(tape.checksumErrors, "checksum error", "checksum errors");
  if (tape.cutRecords > 0)
    note += (note.empty() ? "" : ", ") + counted(tape.cutRecords, "record", "records") + " cut off";
  if (tape.badDelimiters > 0)
    note += (note.empty() ? "" : ", ") + counted(tape.badDelimiters, "delimiter", "delimiters") +
            " not 0";
  if (note.empty()) return note;
  return note + "; compared as it loads";
}

}  // namespace tapediff
