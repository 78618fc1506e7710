// The record copy of tapejoin: the records of one input, back to back, with every delimiter
// written as 0, and the runs of zero bytes that frame the output.
//
// Records, gaps and the leader are walked in one place, fed straight from the reader's bytes at
// hand or, where those hold no whole record, with the next record taken through nextByte(). That
// both feeds copy the same is what CopyInput.AgreesWithTheRecordsOnALargeInput proves: it shifts
// an input across the reader's buffer so that records and gaps are cut at every place
// (tests/tapejoin/copy_test.cc); the fuzz target tapejoin_fuzz compares any input with the copy's
// rules followed byte by byte.
#pragma once

#include <cstddef>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"

namespace tapejoin {

/// Zero bytes in the optional leader and in the trailer of the output.
inline constexpr std::size_t kZeroRunLength = 20;
/// Zero bytes in a row after a record that end an input.
inline constexpr unsigned kEndingZeros = 4;

/// What copying one input found.
struct CopyOutcome {
  bool hadRecords = false;  ///< a record began before the input ended
  bool cutOff = false;      ///< the input ended inside a record, completed with zero bytes
};

/// Writes kZeroRunLength zero bytes to the output.
void writeZeros(tapecore::OutputFile& output);

/// Copies every record of the input the reader is open on to the output. Any number of zero
/// bytes may come before the first record, at most three between records; four end the input.
/// A record cut off by the end of the file is completed with zero bytes. Nothing is copied when
/// the input ends before any record begins.
std::error_code copyInput(tapecore::TapeByteReader& reader, tapecore::OutputFile& output,
                          CopyOutcome& outcome);

}  // namespace tapejoin
