/*
 * Opens a tape image, scans past leading zeros to its first record and describes that record in
 * one line, or says why it cannot.
 */
#include "tapesum.h"

#include <tapecore/byte_reader.h>
#include <tapecore/record.h>
#include <tapecore/scanner.h>

std::string firstRecordSummary(const std::string& path) {
  tapecore::TapeByteReader reader;
  if (reader.open(path)) return "cannot open";
  tapecore::TapeScanner scanner(reader);
  tapecore::TapePart part;
  // A true result means failure, so part is examined only after this check.
  if (tapecore::nextAfterZeros(scanner, part)) return "cannot read";
  if (part.kind == tapecore::TapePartKind::end) return "no record";
  const tapecore::TapeRecord& record = part.record;
  bool sound = record.checksum == tapecore::computeChecksum(record.address, record.words);
  return tapecore::formatOctal6(record.count) + " " + tapecore::formatOctal6(record.address) + " " +
         tapecore::formatOctal6(record.checksum) + (sound ? " sound" : " wrong checksum");
}
