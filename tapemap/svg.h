// tapemap's picture as an SVG document that a browser opens: every address a square of its
// own, 256 addresses a row, coloured as the legend of the terminal's picture says, each run of
// one colour in a row a rectangle whose tooltip (<title>) names its addresses and the records
// that loaded them.
#pragma once

#include <string>

#include "tapecore/buffered_file.h"
#include "tapemap/map.h"

namespace tapemap {

/// Addresses in a row of the document, and the side of each address's square in pixels.
inline constexpr std::uint32_t kSvgRowAddresses = 256;
inline constexpr std::uint32_t kSvgScale = 2;
/// Where the grid begins in the document, in pixels.
inline constexpr std::uint32_t kSvgLeft = 56;
inline constexpr std::uint32_t kSvgTop = 28;

/// Writes the document of what `map` loaded from the tape image `name`.
void writeSvg(const TapeMap& map, const std::string& name, tapecore::OutputFile& out);

}  // namespace tapemap
