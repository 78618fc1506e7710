#include "tapeshow/show.h"

#include <cstring>

#include "tapecore/limits.h"
#include "tapecore/octal.h"
#include "tapecore/record.h"
#include "tapecore/scanner.h"

namespace tapeshow {
namespace {

using tapecore::OutputFile;
using tapecore::RecordReach;
using tapecore::TapePart;
using tapecore::TapePartKind;
using tapecore::TapeRecord;

// The longest text of one record: the count line, kMaxShownCount words and the checksum lines.
constexpr std::size_t kMaxRecordText = 64 + 8 * tapecore::kMaxShownCount;

template <std::size_t N>
std::uint8_t* put(std::uint8_t* to, const char (&text)[N]) {
  std::memcpy(to, text, N - 1);
  return to + N - 1;
}

// The text of a record of which the file holds what `held` says. A record cut short shows its
// count line and the whole words before the cut, and nothing made of bytes the file does not
// hold.
std::uint8_t* recordText(std::uint8_t* at, const TapeRecord& record, const RecordReach& held) {
  if (!held.address) return at;
  at = put(at, "COUNT = ");
  at = put(tapecore::putOctal6(at, record.count), "   ADDRESS = ");
  at = put(tapecore::putOctal6(at, record.address), "\n");
  // A copy of the view, which the bytes written cannot alias, so that the loop is widened.
  tapecore::TapeWords words = record.words;
  for (std::size_t i = 0; i < held.words; ++i)
    at = tapecore::putOctalColumn(at, words.high(i), words.low(i));
  if (held.whole) {
    at = put(at, "\nCHECKSUM = ");
    return put(tapecore::putOctal6(at, record.checksum), "\n\n");
  }
  return held.words > 0 ? put(at, "\n") : at;
}

}  // namespace

ShowResult showRecords(tapecore::TapeByteReader& tape, OutputFile& out) {
  tapecore::TapeScanner scanner(tape);
  for (TapePart part;;) {
    if (auto error = scanner.next(part)) return {ShowEnd::readFailure, 0, error};
    if (part.kind == TapePartKind::end) return {};
    if (part.kind == TapePartKind::zeros) continue;
    const TapeRecord& record = part.record;
    if (record.count > tapecore::kMaxShownCount) return {ShowEnd::countTooLarge, record.count, {}};
    RecordReach held = tapecore::reachOf(record.count, part.length);
    if (!held.delimiter || record.delimiter != 0) return {ShowEnd::badDelimiter, 0, {}};
    out.commit(recordText(out.reserve(kMaxRecordText), record, held));
    if (part.kind == TapePartKind::cutRecord) return {ShowEnd::cutRecord, 0, {}};
  }
}

}  // namespace tapeshow
