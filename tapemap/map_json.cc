// tapemap's map as JSON: one object per file, on one line, with the same numbers as the text.
#include <span>
#include <string>

#include "program/json.h"
#include "tapecore/limits.h"
#include "tapemap/map_json.h"

namespace tapemap {
namespace {

using program::JsonWriter;
using tapecore::AddressRange;

// What is put together is handed to the output past this much.
constexpr std::size_t kTextAtOnce = 16 * 1024;

void putRun(JsonWriter& json, std::uint32_t first, std::uint32_t last) {
  beginArray(json);
  number(json, first);
  number(json, last);
  endArray(json);
}

// "records": the runs of records of `range` (tapemap::forEachRecordPiece), each [first, last],
// in increasing order; they come from the load a piece at a time, as for the text.
void putRecords(JsonWriter& json, tapecore::OutputFile& out, const TapeMap& map, RangeKind kind,
                AddressRange range) {
  key(json, "records");
  beginArray(json);
  bool open = false;
  std::uint32_t first = 0, last = 0;
  forEachRecordPiece(map, kind, range, [&](std::span<const std::uint32_t> piece) {
    for (std::uint32_t record : piece) {
      if (open && record == last + 1) {
        last = record;
        continue;
      }
      if (open) putRun(json, first, last);
      if (json.text.size() > kTextAtOnce) writeOut(json, out);
      first = last = record;
      open = true;
    }
  });
  if (open) putRun(json, first, last);
  endArray(json);
}

void putRange(JsonWriter& json, AddressRange range) {
  program::octalField(json, "first", static_cast<std::uint16_t>(range.first));
  program::octalField(json, "last", static_cast<std::uint16_t>(range.last));
  program::numberField(json, "words", range.size());
}

void writeRuns(JsonWriter& json, tapecore::OutputFile& out, const TapeMap& map, RangeKind kind) {
  key(json, kind == RangeKind::overlap ? "overlaps" : "ranges");
  beginArray(json);
  forEachRange(map, kind, [&](AddressRange range) {
    beginObject(json);
    putRange(json, range);
    putRecords(json, out, map, kind, range);
    if (kind == RangeKind::overlap) program::numberField(json, "differ", changedWords(map, range));
    endObject(json);
    if (json.text.size() > kTextAtOnce) writeOut(json, out);
  });
  endArray(json);
}

void beginFile(JsonWriter& json, const std::string& name, int status) {
  beginObject(json);
  program::numberField(json, "format", program::kJsonFormat);
  program::stringField(json, "file", name);
  program::numberField(json, "status", static_cast<std::uint64_t>(status));
}

const char* kindName(Finding::Kind kind) {
  switch (kind) {
    case Finding::countAbove:
      return "countAbove";
    case Finding::delimiterNot0:
      return "delimiterNot0";
    case Finding::checksumError:
      return "checksumError";
    case Finding::cutOff:
      return "cutOff";
    case Finding::wraps:
      return "wraps";
    case Finding::zeroRun:
      return "zeroRun";
    case Finding::noTrailer:
      return "noTrailer";
  }
  return "";
}

// "tools": the tools that read the tape otherwise than the load does where the finding is.
void putTools(JsonWriter& json, const Finding& finding) {
  key(json, "tools");
  beginArray(json);
  bool tapeshow = finding.kind == Finding::countAbove || finding.kind == Finding::delimiterNot0 ||
                  finding.kind == Finding::cutOff;
  bool tapelist =
      finding.kind == Finding::checksumError || finding.kind == Finding::cutOff ||
      finding.kind == Finding::wraps || finding.kind == Finding::noTrailer ||
      (finding.kind == Finding::zeroRun && finding.length >= tapecore::kListEndingZeros);
  bool tapejoin = finding.kind == Finding::delimiterNot0 || finding.kind == Finding::cutOff ||
                  finding.kind == Finding::zeroRun;
  if (tapeshow) string(json, "tapeshow");
  if (tapejoin) string(json, "tapejoin");
  if (tapelist) string(json, "tapelist");
  endArray(json);
}

void putAddress(JsonWriter& json, const Finding& finding) {
  if (finding.hasAddress) return program::octalField(json, "address", finding.address);
  key(json, "address");
  null(json);
  key(json, "addressOctal");
  null(json);
}

void putFindingFields(JsonWriter& json, const Finding& finding) {
  using program::numberField;
  using program::octalField;
  bool ofRecord = finding.kind != Finding::zeroRun;
  if (ofRecord) numberField(json, "record", finding.record);
  numberField(json, "offset", finding.offset);
  if (ofRecord && finding.kind != Finding::noTrailer) putAddress(json, finding);
  switch (finding.kind) {
    case Finding::countAbove:
      numberField(json, "count", finding.count);
      break;
    case Finding::delimiterNot0:
      octalField(json, "delimiter", finding.stored);
      break;
    case Finding::checksumError:
      octalField(json, "stored", finding.stored);
      octalField(json, "computed", finding.computed);
      break;
    case Finding::cutOff:
      numberField(json, "words", finding.words);
      numberField(json, "count", finding.count);
      break;
    case Finding::wraps:
      numberField(json, "words", finding.words);
      octalField(json, "last", finding.last);
      break;
    case Finding::zeroRun:
    case Finding::noTrailer:
      numberField(json, "length", finding.length);
      break;
  }
  putTools(json, finding);
}

}  // namespace

std::error_code writeMapJson(TapeMap& map, const std::string& name, int status,
                             tapecore::OutputFile& out) {
  JsonWriter json;
  // Room at once for what is put together before it is handed on, so that it never grows in
  // steps that would leave smaller rooms behind in the heap.
  json.text.reserve(2 * kTextAtOnce);
  beginFile(json, name, status);
  program::numberField(json, "records", recordCount(map));
  program::numberField(json, "words", wordCount(map));
  writeRuns(json, out, map, RangeKind::loaded);
  writeRuns(json, out, map, RangeKind::overlap);
  key(json, "findings");
  json.text += '[';
  writeOut(json, out);
  bool noted = false;
  std::error_code error = map.findings.forEach([&](const Finding& finding) {
    // Inside the list of the file's object: no line of its own, a comma after the first.
    JsonWriter item{.text = {}, .afterValue = noted, .depth = 1};
    beginObject(item);
    program::stringField(item, "kind", kindName(finding.kind));
    putFindingFields(item, finding);
    endObject(item);
    out.write(item.text.data(), item.text.size());
    noted = true;
  });
  json.text += ']';
  endObject(json);
  writeOut(json, out);
  return error;
}

void writeFailureJson(const std::string& name, std::error_code error, tapecore::OutputFile& out) {
  JsonWriter json;
  beginFile(json, name, 1);
  program::stringField(json, "error", error.message());
  endObject(json);
  writeOut(json, out);
}

}  // namespace tapemap
