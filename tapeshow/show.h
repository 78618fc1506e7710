// The record loop of tapeshow: prints every record of a tape image as count and address, data
// words and stored checksum, all in six-digit octal.
//
// Zero bytes are skipped a buffer at a time. Each record is formatted by one body, fed straight
// from the input buffer or, where the file ends inside the record, from its bytes gathered one
// by one. That both feeds print the same is what ShowRecords.EveryCutOfATapeShowsTheWordsBeforeIt
// proves, cutting a tape at every length (tests/tapeshow/show_test.cc).
#pragma once

#include <cstdint>
#include <system_error>

#include "tapecore/buffered_file.h"

namespace tapeshow {

/// The largest word count the viewer accepts; a larger one stops the run.
inline constexpr int kMaxShownCount = 27;

/// Why the record loop stopped.
enum class ShowEnd {
  endOfData,      ///< the file ended where a record could begin: the normal end
  countTooLarge,  ///< a count above kMaxShownCount; `count` holds it
  badDelimiter,   ///< the byte after a count is not 0, or is missing
  cutRecord,      ///< the file ended inside a record, after its delimiter
  readFailure,    ///< a read failed; `error` holds why
};

struct ShowResult {
  ShowEnd end = ShowEnd::endOfData;
  std::uint8_t count = 0;
  std::error_code error;
};

/// Prints the records of `in` to `out` until the data ends or a record cannot be read. On
/// return the output stands at the start of a line. Write failures are left in `out.error()`.
ShowResult showRecords(tapecore::InputFile& in, tapecore::OutputFile& out);

}  // namespace tapeshow
