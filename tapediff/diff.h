// What tapediff compares: the loads of two tape images, address by address, whatever their
// leaders, gaps, trailers and record boundaries.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapecore/load.h"
#include "tapemap/picture.h"

namespace tapediff {

/// The mark in place of a word where a tape image loads nothing.
inline constexpr const char* kNothingLoaded = "------";

/// One tape image as it loads, and the damage met on the way.
struct LoadedTape {
  tapecore::Load load{tapecore::LoadDetail::words};
  std::uint64_t checksumErrors = 0;
  std::uint64_t cutRecords = 0;
  std::uint64_t badDelimiters = 0;  ///< records whose delimiter is in the file and not 0
};

/// Loads every record of the tape image the reader is open on, whatever the zeros between them;
/// a record with a wrong checksum loads all the same, a cut one the words it holds whole.
std::error_code loadTape(tapecore::TapeByteReader& reader, LoadedTape& tape);

/// Whether `a` and `b` load anything differently: a word, or an address one loads and the other
/// does not.
bool loadsDiffer(const tapecore::Load& a, const tapecore::Load& b);

/// Writes one line per address where the loads differ: the address, a's word and b's word in
/// octal, kNothingLoaded where one loads nothing.
void writeDifferences(const tapecore::Load& a, const tapecore::Load& b, tapecore::OutputFile& out);

/// The same as lines of JSON: an object for each address, its word in each image or null.
void writeDifferencesJson(const tapecore::Load& a, const tapecore::Load& b,
                          tapecore::OutputFile& out);

/// The picture of where the loads differ (tapemap/picture.h), in rows that fit `width`, and its
/// legend.
tapemap::Picture diffPicture(const tapecore::Load& a, const tapecore::Load& b, std::size_t width);
extern const tapemap::Legend kDiffLegend;

/// What damage `tape` met, in a few words; empty when none.
std::string damageNote(const LoadedTape& tape);

}  // namespace tapediff
