// The record copy of tapejoin: the records of one input, back to back, with every delimiter
// written as 0, and the runs of zero bytes that frame the output.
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

/// Writes kZeroRunLength zero bytes to the output.
void writeZeros(tapecore::OutputFile& output);

/// Copies every record of the input the reader is open on to the output. Any number of zero
/// bytes may come before the first record, at most three between records; four end the input.
/// A record cut off by the end of the file is completed with zero bytes. Sets `hadRecords`
/// false, copying nothing, when the input ends before any record begins.
std::error_code copyInput(tapecore::TapeByteReader& reader, tapecore::OutputFile& output,
                          bool& hadRecords);

}  // namespace tapejoin
