// The record copy of tapejoin: the records of one input, back to back, with every delimiter
// written as 0, and the runs of zero bytes that frame the output.
//
// The parts of an input come from tapecore's TapeScanner; the copy is its rules over them: any
// number of zeros before the first record, at most three between records, four end the input,
// and a record cut off by the end of the file is completed with zeros. The fuzz target
// tapejoin_fuzz compares any input with these rules followed byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapecore/limits.h"

namespace tapejoin {

/// What copying one input found.
struct CopyOutcome {
  bool hadRecords = false;    ///< a record began before the input ended
  bool cutOff = false;        ///< the input ended inside a record, completed with zero bytes
  bool recordsLeft = false;   ///< the input holds data after the zeros that ended it
  std::uint64_t endedAt = 0;  ///< recordsLeft: the byte at which those zeros begin
};

/// Writes the zero bytes of a leader, or of the trailer, to the output.
void writeZeros(tapecore::OutputFile& output);

/// Copies every record of the input the reader is open on to the output. Any number of zero
/// bytes may come before the first record, at most three between records; four end the input.
/// A record cut off by the end of the file is completed with zero bytes. Nothing is copied when
/// the input ends before any record begins. After the four zeros the rest of a file with an end is
/// read through, and a byte other than 0 in it is told in `outcome.recordsLeft`.
std::error_code copyInput(tapecore::TapeByteReader& reader, tapecore::OutputFile& output,
                          CopyOutcome& outcome);

}  // namespace tapejoin
