// The record scan of tapelist: lists every data word of a tape image and verifies each record's
// checksum, with its own rules for the zero bytes around records.
//
// Any number of zero bytes before the first record is leader. After it, a run of up to four zero
// bytes between records is a gap; a run of five ends the scan as the trailer. The end of the
// file is asked of the reader's atEnd() only at fixed points of the scan, so with the reader's
// two-byte units a file of odd length shows its end one byte sooner than one of even length.
//
// Each record and each run of zeros is handled by one body, fed straight from the reader's bytes
// at hand or, where those run out, byte by byte through nextByte(). That both feeds list the same
// is what ScanTape.AgreesWithPrintfOnALargeTape proves: it shifts a tape across the reader's
// buffer so that records and gaps are cut at every place (tests/tapelist/scan_test.cc); the fuzz
// target tapelist_fuzz compares any bytes with the scan's rules followed byte by byte.
#pragma once

#include <cstdint>
#include <functional>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"

namespace tapelist {

/// The longest run of zero bytes taken as a gap between records.
inline constexpr unsigned kMaxGap = 4;

/// State of one pass over a tape image.
struct ScanState {
  bool firstRecord = true;  ///< no zero-skipping has finished yet in this pass
  bool endOfTape = false;   ///< a run of zero bytes after a record was taken as the trailer
  unsigned zeroRun = 0;     ///< bytes taken in the current zero-skipping after its first
  std::uint16_t runningSum = 0;
};

/// What the scan has to tell the user.
struct ScanNote {
  enum Kind { checksumError, unexpectedEnd, trailer } kind;
  std::uint16_t stored = 0;    ///< checksumError: the checksum word in the file
  std::uint16_t computed = 0;  ///< checksumError: the running sum of the record
};

using ScanNotes = std::function<void(const ScanNote&)>;

/// Appends one word line to the listing: address and word in octal, then the word's two bytes
/// where they are 32 or more, then CR LF. `word` is makeWord(high, low). The scan builds its
/// lines with the same code, a record at a time.
void writeWordLine(tapecore::OutputFile& listing, std::uint32_t wordAddress, std::uint16_t word,
                   std::uint8_t high, std::uint8_t low);

/// Scans the tape image from the reader's current position to its end or trailer. Returns the
/// first failed read of the tape image or write of the listing.
std::error_code scanTape(tapecore::TapeByteReader& tape, tapecore::OutputFile& listing,
                         const ScanNotes& notes);

}  // namespace tapelist
