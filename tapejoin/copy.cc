#include "tapejoin/copy.h"

#include <span>

#include "tapecore/record.h"
#include "tapecore/scanner.h"

namespace tapejoin {
namespace {

using tapecore::OutputFile;
using tapecore::TapePart;
using tapecore::TapePartKind;
using tapecore::TapeRecord;

// Records go out as read but for the delimiter, which is written as 0. One that has 0 there
// already goes out as it stands.
void copyRecord(OutputFile& output, const TapePart& part) {
  if (part.record.delimiter == 0) {
    output.write(part.bytes.data(), part.bytes.size());
    return;
  }
  std::uint8_t* room = output.reserve(tapecore::recordLength(part.record.count));
  output.commit(tapecore::putRecord(room, part.record, 0));
}

// The four zeros end the input. The rest of a file with an end (a regular file, a pipe) is read
// through all the same, so that records the copy leaves behind are told rather than silently
// dropped, from a pipe as from its file; a device may never end and is left alone.
std::error_code lookPastTheEnd(tapecore::TapeScanner& scanner, tapecore::TapeByteReader& reader,
                               std::uint64_t endedAt, CopyOutcome& outcome) {
  if (!reader.hasAnEnd()) return {};
  TapePart part;
  if (auto error = tapecore::nextAfterZeros(scanner, part)) return error;
  outcome.recordsLeft = part.kind != TapePartKind::end;
  if (outcome.recordsLeft) outcome.endedAt = endedAt;
  return {};
}

}  // namespace

void writeZeros(OutputFile& output) {
  static_assert(tapecore::kLeaderLength == tapecore::kTrailerLength, "one run of zeros for both");
  static constexpr std::uint8_t kZeros[tapecore::kLeaderLength] = {};
  output.write(kZeros, sizeof kZeros);
}

// Beyond the end of the file the reader hands out zeros, so an input that ends after a record
// or inside its gap ends as four zeros would end it, and a cut record reads as completed with
// zeros.
std::error_code copyInput(tapecore::TapeByteReader& reader, OutputFile& output,
                          CopyOutcome& outcome) {
  outcome = {};
  tapecore::TapeScanner scanner(reader);
  for (TapePart part;;) {
    // The records at hand that have delimiter 0 already go out in one piece.
    std::span<const std::uint8_t> asTheyStand = scanner.recordsAtHand(0);
    if (!asTheyStand.empty()) {
      output.write(asTheyStand.data(), asTheyStand.size());
      outcome.hadRecords = true;
      if (auto error = output.error()) return error;
    }
    std::uint64_t limit = outcome.hadRecords ? tapecore::kJoinEndingZeros : tapecore::kNoZeroLimit;
    if (auto error = scanner.next(part, limit)) return error;
    if (part.kind == TapePartKind::end) break;
    if (part.kind == TapePartKind::zeros) {
      if (outcome.hadRecords && part.length == tapecore::kJoinEndingZeros)
        return lookPastTheEnd(scanner, reader, part.offset, outcome);
      if (part.toEnd) break;
      continue;
    }
    copyRecord(output, part);
    outcome.hadRecords = true;
    outcome.cutOff = part.kind == TapePartKind::cutRecord;
    if (auto error = output.error()) return error;
  }
  return output.error();
}

}  // namespace tapejoin
