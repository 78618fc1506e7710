#include "tapemap/picture.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <string>

#include "console/terminal.h"
#include "tapecore/octal.h"
#include "tapemap/map.h"

namespace tapemap {
namespace {

// The SGR sequences of a colour and of the end of every colour.
void putColor(std::string& line, std::string_view color) {
  line += "\x1b[";
  line += color;
  line += 'm';
}
constexpr std::string_view kNoColor = "\x1b[0m";

std::string label(std::uint32_t address) {
  std::uint8_t digits[6];
  tapecore::putOctal6(digits, address);
  return std::string(reinterpret_cast<const char*>(digits), sizeof digits);
}

// One row: its label, then its cells, a colour begun where the entry changes and ended before
// the line does.
std::string rowText(const Picture& picture, const Legend& legend, bool color, std::uint32_t row) {
  std::string line = label(row * kRowAddresses);
  line += ' ';
  std::string_view current;
  for (std::uint32_t column = 0; column < picture.columns; ++column) {
    const LegendEntry& entry =
        legend.entries[legend.entryOf(picture.cells[row * kMostColumns + column])];
    if (color && entry.color != current) {
      if (!current.empty()) line += kNoColor;
      if (!entry.color.empty()) putColor(line, entry.color);
      current = entry.color;
    }
    line += entry.symbol;
  }
  if (!current.empty()) line += kNoColor;
  line += '\n';
  return line;
}

// "cell: 40 addresses, row: 4000 (octal)"
std::string sizeLine(const Picture& picture) {
  auto octal = [](std::uint32_t n) {
    std::string digits;
    for (; n > 0; n /= 8)
      digits.insert(digits.begin(), static_cast<char>('0' + n % 8));
    return digits;
  };
  std::string line = "cell: ";
  line += octal(picture.cellAddresses);
  line += " addresses, row: ";
  line += octal(kRowAddresses);
  line += " (octal)\n";
  return line;
}

std::string entryLine(const LegendEntry& entry, bool color) {
  std::string line = "  ";
  if (color && !entry.color.empty()) {
    putColor(line, entry.color);
    line += entry.symbol;
    line += kNoColor;
  } else {
    line += entry.symbol;
  }
  line += "  ";
  line += entry.meaning;
  line += '\n';
  return line;
}

void write(tapecore::OutputFile& out, const std::string& text) {
  out.write(text.data(), text.size());
}

constexpr LegendEntry kMapEntries[] = {
    {'.', "", "#e8e8e8", "not loaded"},
    {'#', "32", "#2e8b57", "loaded once"},
    {'=', "36", "#1e90ff", "loaded again, the same words"},
    {'~', "33", "#ff8c00", "loaded again, other words"},
    {'!', "1;31", "#dc143c", "in a damaged record"},
};

// The most telling of a cell's marks: damage over other words over the same words again.
std::size_t mapEntryOf(std::uint8_t marks) {
  if (marks & kInDamagedRecord) return 4;
  if (marks & kLoadedOtherWords) return 3;
  if (marks & kLoadedAgain) return 2;
  return marks & kLoaded ? 1 : 0;
}

}  // namespace

const Legend kMapLegend{kMapEntries, mapEntryOf};

Picture emptyPicture(std::size_t width) {
  Picture picture;
  picture.columns = kMostColumns;
  while (picture.columns > kFewestColumns && kLabelWidth + picture.columns > width)
    picture.columns /= 2;
  picture.cellAddresses = kRowAddresses / picture.columns;
  return picture;
}

void writePicture(const Picture& picture, const Legend& legend, bool color,
                  tapecore::OutputFile& out) {
  for (std::uint32_t row = 0; row < kPictureRows; ++row)
    write(out, rowText(picture, legend, color, row));
  write(out, sizeLine(picture));
  for (const LegendEntry& entry : legend.entries)
    write(out, entryLine(entry, color));
}

std::vector<std::uint8_t> mapMarks(const TapeMap& map) {
  std::vector<std::uint8_t> marks(tapecore::kMemoryWords, 0);
  forEachRange(map, RangeKind::loaded, [&](tapecore::AddressRange range) {
    std::fill(marks.begin() + range.first, marks.begin() + range.last + 1, kLoaded);
  });
  forEachRange(map, RangeKind::overlap, [&](tapecore::AddressRange range) {
    for (std::uint32_t address = range.first; address <= range.last; ++address)
      marks[address] |= map.load.changed(address) ? kLoadedOtherWords : kLoadedAgain;
  });
  for (std::uint32_t block = 0; block < map.damagedAddresses.size(); ++block) {
    for (std::uint64_t bits = map.damagedAddresses[block]; bits != 0; bits &= bits - 1)
      marks[block * 64 + static_cast<std::uint32_t>(std::countr_zero(bits))] |= kInDamagedRecord;
  }
  return marks;
}

std::vector<std::uint8_t> mapEntries(const TapeMap& map) {
  std::vector<std::uint8_t> entries = mapMarks(map);
  std::array<std::uint8_t, 256> entryOf;  // the entry of every set of marks, looked up once
  for (std::size_t marks = 0; marks < entryOf.size(); ++marks)
    entryOf[marks] = static_cast<std::uint8_t>(mapEntryOf(static_cast<std::uint8_t>(marks)));
  for (std::uint8_t& entry : entries)
    entry = entryOf[entry];
  return entries;
}

Picture mapPicture(const TapeMap& map, std::size_t width) {
  Picture picture = emptyPicture(width);
  std::vector<std::uint8_t> marks = mapMarks(map);
  for (std::uint32_t address = 0; address < tapecore::kMemoryWords; ++address)
    mark(picture, address, marks[address]);
  return picture;
}

bool readColorChoice(std::string_view value, ColorChoice& choice) {
  if (value == "auto")
    choice = ColorChoice::automatic;
  else if (value == "always")
    choice = ColorChoice::always;
  else if (value == "never")
    choice = ColorChoice::never;
  else
    return false;
  return true;
}

bool useColor(ColorChoice choice, int fd) {
  if (choice != ColorChoice::automatic) return choice == ColorChoice::always;
  const char* noColor = std::getenv("NO_COLOR");
  const char* term = std::getenv("TERM");
  if (noColor && *noColor) return false;
  if (term && std::string_view(term) == "dumb") return false;
  return isatty(fd) == 1;
}

std::size_t pictureWidth(int fd) {
  if (const char* columns = std::getenv("COLUMNS")) {
    char* end = nullptr;
    unsigned long n = std::strtoul(columns, &end, 10);
    if (end != columns && *end == '\0' && n > 0) return n;
  }
  return isatty(fd) == 1 ? console::terminalColumns(fd) : 80;
}

}  // namespace tapemap
