// The record loop of tapeshow: prints every record of a tape image as count and address, data
// words and stored checksum, all in six-digit octal.
//
// The parts of the tape come from tapecore's TapeScanner: zero runs are passed over whatever
// their length, and each record is checked against the viewer's two rules (a count of at most 27,
// a delimiter of 0) and printed. A record cut off by the end of the file shows its count line and
// the whole words the file holds; ShowRecords.EveryCutOfATapeShowsTheWordsBeforeIt
// (tests/tapeshow/show_test.cc) cuts a tape at every length.
#pragma once

#include <cstdint>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"

namespace tapeshow {

/// Why the record loop stopped.
enum class ShowEnd {
  endOfData,      ///< the file ended where a record could begin: the normal end
  countTooLarge,  ///< a count above tapecore::kMaxShownCount; `count` holds it
  badDelimiter,   ///< the byte after a count is not 0, or is missing
  cutRecord,      ///< the file ended inside a record, after its delimiter
  readFailure,    ///< a read failed; `error` holds why
};

struct ShowResult {
  ShowEnd end = ShowEnd::endOfData;
  std::uint8_t count = 0;
  std::error_code error;
};

/// Prints the records of the tape image `tape` is open on to `out` until the data ends or a
/// record cannot be read. On return the output stands at the start of a line. Write failures
/// are left in `out.error()`.
ShowResult showRecords(tapecore::TapeByteReader& tape, tapecore::OutputFile& out);

}  // namespace tapeshow
