// The limits of the tape image format, and the stops of the tools that read and write it, each
// defined once: the tools use them, and tapemap's findings speak of them, so a finding can never
// drift from the tool it names.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tapecore {

/// The most data words a record holds: its count is one byte.
inline constexpr std::size_t kMaxWords = 255;

/// Zero bytes in the leader that tapejoin and tapemake write before the records (unless told
/// not to), and in the trailer they write after them.
inline constexpr std::size_t kLeaderLength = 20;
inline constexpr std::size_t kTrailerLength = 20;

/// Zero bytes in a row after a record that end tapejoin's reading of an input; fewer are a gap.
inline constexpr std::uint64_t kJoinEndingZeros = 4;
/// Zero bytes in a row after a record that end tapelist's reading of a tape: its trailer; fewer
/// are a gap.
inline constexpr std::uint64_t kListEndingZeros = 5;

/// The largest count tapeshow shows a record of (a larger one stops its run), and so the
/// number of words of tapemake's records unless it is told otherwise.
inline constexpr std::size_t kMaxShownCount = 27;

}  // namespace tapecore
