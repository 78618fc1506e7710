// A picture of the 65536 addresses of a load, for the eye: a grid of 32 rows of 2048 addresses
// each, every row labelled with its first address in octal, every cell a fixed run of addresses
// (32 at 64 cells a row, the most; 64 at 32, and so on, so that a row fits the width given),
// and a legend. A cell holds the marks of all its addresses together; the legend says which
// entry a set of marks shows, with a character of its own and, on a terminal, a colour.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tapecore/buffered_file.h"
#include "tapecore/load.h"

namespace tapemap {

struct TapeMap;

inline constexpr std::uint32_t kPictureRows = 32;
inline constexpr std::uint32_t kRowAddresses = tapecore::kMemoryWords / kPictureRows;
inline constexpr std::uint32_t kMostColumns = 64;
inline constexpr std::uint32_t kFewestColumns = 8;
/// The row's label, its first address and a blank, before its cells.
inline constexpr std::size_t kLabelWidth = 7;

struct Picture {
  std::uint32_t columns = kMostColumns;
  std::uint32_t cellAddresses = kRowAddresses / kMostColumns;
  std::array<std::uint8_t, kPictureRows * kMostColumns> cells{};  ///< row by row
};

/// An empty picture whose rows fit `width` columns: the most cells, a power of two, that fit
/// beside the label; never fewer than kFewestColumns, so that a very narrow terminal still gets
/// the whole picture, its rows wrapped.
Picture emptyPicture(std::size_t width);

/// Adds `marks` to the cell that holds `address`.
inline void mark(Picture& picture, std::uint32_t address, std::uint8_t marks) {
  std::uint32_t cell = address / picture.cellAddresses;
  picture.cells[cell / picture.columns * kMostColumns + cell % picture.columns] |= marks;
}

/// What a cell may show.
struct LegendEntry {
  char symbol;
  std::string_view color;    ///< its SGR parameters on a terminal ("1;31"); empty for none
  std::string_view svgFill;  ///< its colour in an SVG document
  std::string_view meaning;
};

struct Legend {
  std::span<const LegendEntry> entries;
  std::size_t (*entryOf)(std::uint8_t marks);  ///< the entry the marks of a cell show
};

/// Writes the rows, the size of a cell and the legend, in colour or not.
void writePicture(const Picture& picture, const Legend& legend, bool color,
                  tapecore::OutputFile& out);

/// The marks tapemap gives an address.
enum MapMark : std::uint8_t {
  kLoaded = 1,
  kLoadedAgain = 2,       ///< loaded more than once, always with the same word
  kLoadedOtherWords = 4,  ///< loaded again with a word that differs
  kInDamagedRecord = 8,   ///< loaded by a record with a checksum error, a delimiter not 0, or cut
};

/// The marks of every address in what `map` loaded, indexed by address; and the entries of
/// kMapLegend they show. Worked out a range at a time, so that only the addresses loaded more
/// than once are asked about one by one.
std::vector<std::uint8_t> mapMarks(const TapeMap& map);
std::vector<std::uint8_t> mapEntries(const TapeMap& map);

/// tapemap's picture of what `map` loaded, and its legend.
Picture mapPicture(const TapeMap& map, std::size_t width);
extern const Legend kMapLegend;

/// When to colour a picture: --color=auto (on a terminal, unless NO_COLOR is set and not
/// empty, or TERM is dumb), always or never.
enum class ColorChoice { automatic, always, never };
/// Reads the value of --color; false for one that is none of auto, always, never.
bool readColorChoice(std::string_view value, ColorChoice& choice);
bool useColor(ColorChoice choice, int fd);

/// The width a picture on `fd` fits: COLUMNS when set to a number, else the terminal's, else 80.
std::size_t pictureWidth(int fd);

}  // namespace tapemap
