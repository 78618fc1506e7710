// The record scan of tapelist: lists every data word of a tape image and verifies each record's
// checksum, with its own rules for the zero bytes around records.
//
// Any number of zero bytes before the first record is leader. After it, a run of up to four zero
// bytes between records is a gap; a run of five ends the scan as the trailer, wherever the file
// ends. The end of the file counts where the reader's atEnd() shows it: with the reader's
// two-byte units a file of odd length shows its end one byte sooner than one of even length, so
// the scan takes a field only where its bytes came before the end showed, and compares a
// checksum once its first byte did; five zeros are the trailer whether or not the end showed
// with the last of them.
//
// The parts of the tape (zero runs, records, the end) come from tapecore's TapeScanner; the scan
// is its rules over them. The fuzz target tapelist_fuzz compares any bytes with these rules
// followed byte by byte on the plain bytes.
#pragma once

#include <cstdint>
#include <functional>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"

namespace tapelist {

/// What the scan has to tell the user.
struct ScanNote {
  enum Kind { checksumError, unexpectedEnd, trailer, dataAfterTrailer } kind;
  std::uint16_t stored = 0;    ///< checksumError: the checksum word in the file
  std::uint16_t computed = 0;  ///< checksumError: the running sum of the record
  std::uint64_t at = 0;        ///< trailer, dataAfterTrailer: the byte the trailer begins at
  std::uint64_t record = 0;    ///< checksumError: the record's number, from 1 in file order
  std::uint64_t offset = 0;    ///< checksumError: the byte it begins at; unexpectedEnd: the
                               ///< byte the record or run of zeros that the end cut begins at
  std::uint16_t address = 0;   ///< checksumError: the record's address
};

using ScanNotes = std::function<void(const ScanNote&)>;

/// Appends one word line to the listing: address and word in octal, then the word's two bytes
/// where they are 32 or more, then CR LF. The scan builds its lines with the same code.
void writeWordLine(tapecore::OutputFile& listing, std::uint32_t wordAddress, std::uint8_t high,
                   std::uint8_t low);

/// Scans the tape image from the reader's current position to its end or trailer, listing each
/// word into `listing`, or nowhere when it is null (a check). After the trailer the rest of a
/// file with an end (a regular file, a pipe; not a device) is read through all the same, and a byte
/// other than 0 in it is noted as dataAfterTrailer. Returns the first failed read of the tape image
/// or write of the listing.
std::error_code scanTape(tapecore::TapeByteReader& tape, tapecore::OutputFile* listing,
                         const ScanNotes& notes);

}  // namespace tapelist
