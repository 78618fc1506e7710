#include "tapediff/diff.h"

#include <cstring>

#include "program/json.h"
#include "tapecore/octal.h"
#include "tapecore/record.h"
#include "tapecore/scanner.h"

namespace tapediff {
namespace {

using tapecore::Load;

bool differsAt(const Load& a, const Load& b, std::uint32_t address) {
  bool inA = a.isLoaded(address), inB = b.isLoaded(address);
  return inA != inB || (inA && a.word(address) != b.word(address));
}

// The column of a word, or the mark where nothing is loaded, with two blanks after it.
std::uint8_t* putWord(std::uint8_t* at, const Load& load, std::uint32_t address) {
  if (load.isLoaded(address)) return tapecore::putOctalColumn(at, load.word(address));
  std::memcpy(at, kNothingLoaded, 6);
  std::memcpy(at + 6, "  ", 2);
  return at + 8;
}

void putWordJson(program::JsonWriter& json, const char* name, const Load& load,
                 std::uint32_t address) {
  if (load.isLoaded(address)) return program::octalField(json, name, load.word(address));
  program::key(json, name);
  program::null(json);
  program::key(json, std::string(name) + "Octal");
  program::null(json);
}

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::error_code loadTape(tapecore::TapeByteReader& reader, LoadedTape& tape) {
  if (auto error = tape.load.error()) return error;
  tapecore::TapeScanner scanner(reader);
  tapecore::TapePart part;
  for (;;) {
    if (auto error = scanner.next(part)) return error;
    if (part.kind == tapecore::TapePartKind::end) return {};
    const tapecore::TapeRecord& record = part.record;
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
    at[-2] = '\n';  // the last column ends the line instead of its blanks
    out.commit(at - 1);
  }
}

void writeDifferencesJson(const Load& a, const Load& b, tapecore::OutputFile& out) {
  program::JsonWriter json;
  for (std::uint32_t address = 0; address < tapecore::kMemoryWords; ++address) {
    if (!differsAt(a, b, address)) continue;
    beginObject(json);
    program::numberField(json, "format", program::kJsonFormat);
    program::octalField(json, "address", static_cast<std::uint16_t>(address));
    putWordJson(json, "a", a, address);
    putWordJson(json, "b", b, address);
    endObject(json);
    if (json.text.size() > 16 * 1024) writeOut(json, out);
  }
  writeOut(json, out);
}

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
