#include "tapemap/svg.h"

#include <array>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "program/json.h"
#include "tapecore/octal.h"
#include "tapemap/picture.h"

namespace tapemap {
namespace {

constexpr std::uint32_t kRows = tapecore::kMemoryWords / kSvgRowAddresses;
constexpr std::uint32_t kGridSide = kSvgRowAddresses * kSvgScale;
constexpr std::uint32_t kLegendLine = 18;
constexpr std::uint32_t kWidth = kSvgLeft + kGridSide + 16;
constexpr std::uint32_t kLegendTop = kSvgTop + kGridSide + 16;
// The records a tooltip names at most; more are counted.
constexpr std::size_t kRecordsNamed = 8;

void put(tapecore::OutputFile& out, const std::string& text) {
  out.write(text.data(), text.size());
}

std::string octal(std::uint32_t address) {
  std::uint8_t digits[6];
  tapecore::putOctal6(digits, address);
  return std::string(reinterpret_cast<const char*>(digits), sizeof digits);
}

// Text in XML: the name as the JSON writes it, valid UTF-8 whatever its bytes, with the three
// characters that XML takes as markup escaped.
std::string xmlText(const std::string& bytes) {
  std::string json = program::jsonString(bytes);
  std::string text;
  for (char c : std::string_view(json).substr(1, json.size() - 2)) {
    if (c == '&')
      text += "&amp;";
    else if (c == '<')
      text += "&lt;";
    else if (c == '>')
      text += "&gt;";
    else
      text += c;
  }
  return text;
}

void putNumber(std::string& text, std::uint64_t n) {
  char digits[20];
  std::size_t length = 0;
  do {
    digits[sizeof digits - ++length] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  text.append(digits + sizeof digits - length, length);
}

// A run's element, written straight into the output's buffer; it never takes more than
// kMostElement bytes (its fixed text, a meaning of the legend, and kRecordsNamed runs of record
// numbers).
constexpr std::size_t kMostElement = 512;
static_assert(kSvgScale == 2, "a run's height below is written as the scale");
constexpr std::string_view kHeightAndFill = "\" height=\"2\" fill=\"";

struct Room {
  std::uint8_t* at;
  void text(std::string_view piece) {
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
  void number(std::uint32_t n) { at = tapecore::putDecimal(at, n); }
  void octal(std::uint32_t address) { at = tapecore::putOctal6(at, address); }
};

// "records 1-3, 7" or "record 4": the first kRecordsNamed runs of records that follow each
// other, as the text map names them, and " and more" after them where there are others. `runs`
// holds each run's first and last record.
void putRecords(Room& room, const TapeMap& map, tapecore::AddressRange range, RangeKind kind,
                std::vector<std::uint32_t>& runs) {
  runs.clear();
  bool more = false;
  forEachRecordPiece(map, kind, range, [&](std::span<const std::uint32_t> piece) {
    for (std::size_t i = 0; i < piece.size() && !more; ++i) {
      if (!runs.empty() && piece[i] == runs.back() + 1)
        runs.back() = piece[i];
      else if (runs.size() / 2 == kRecordsNamed)
        more = true;
      else
        runs.insert(runs.end(), {piece[i], piece[i]});
    }
  });
  bool one = runs.size() == 2 && runs[0] == runs[1] && !more;
  room.text(one ? "record " : "records ");
  for (std::size_t i = 0; i < runs.size(); i += 2) {
    if (i > 0) room.text(", ");
    room.number(runs[i]);
    if (runs[i + 1] > runs[i]) {
      room.text("-");
      room.number(runs[i + 1]);
    }
  }
  if (more) room.text(" and more");
}

// One run of addresses of a row that show one entry, with its tooltip: the addresses, what the
// entry means, and the records that loaded them (first and last, where loaded again).
void writeRun(const TapeMap& map, tapecore::AddressRange run, std::size_t entry,
              std::vector<std::uint32_t>& records, tapecore::OutputFile& out) {
  const LegendEntry& shown = kMapLegend.entries[entry];
  std::uint32_t words = run.size();
  Room room{out.reserve(kMostElement)};
  room.text("<rect x=\"");
  room.number(kSvgLeft + run.first % kSvgRowAddresses * kSvgScale);
  room.text("\" y=\"");
  room.number(kSvgTop + run.first / kSvgRowAddresses * kSvgScale);
  room.text("\" width=\"");
  room.number(words * kSvgScale);
  room.text(kHeightAndFill);
  room.text(shown.svgFill);
  room.text("\"><title>");
  room.octal(run.first);
  if (words > 1) {
    room.text("-");
    room.octal(run.last);
  }
  room.text(", ");
  room.number(words);
  room.text(words == 1 ? " word: " : " words: ");
  room.text(shown.meaning);
  room.text("; ");
  putRecords(room, map, run,
             map.load.loadedAgain(run.first) ? RangeKind::overlap : RangeKind::loaded, records);
  room.text("</title></rect>\n");
  out.commit(room.at);
}

// Pieces of text, numbers among them, joined in one room: a chain of operator+ on strings makes
// g++ 12 warn on i386 of an overlapping copy.
struct Piece {
  Piece(std::string_view text) : text(text) {}
  Piece(const char* text) : text(text) {}
  Piece(const std::string& text) : text(text) {}
  Piece(std::uint32_t n) : number(n), isNumber(true) {}
  std::string_view text;
  std::uint32_t number = 0;
  bool isNumber = false;
};

void putPieces(tapecore::OutputFile& out, std::initializer_list<Piece> pieces) {
  std::string text;
  for (const Piece& piece : pieces) {
    if (piece.isNumber)
      putNumber(text, piece.number);
    else
      text += piece.text;
  }
  put(out, text);
}

void writeHead(const std::string& name, tapecore::OutputFile& out) {
  std::uint32_t height =
      kLegendTop + kLegendLine * static_cast<std::uint32_t>(kMapLegend.entries.size()) + 8;
  std::string title = xmlText(name);
  putPieces(out, {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"",
                  kWidth, "\" height=\"", height, "\" viewBox=\"0 0 ", kWidth, " ", height,
                  "\" font-family=\"monospace\" font-size=\"11\">\n<title>", title,
                  ": what it loads</title>\n"
                  "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n<text x=\"",
                  kSvgLeft, "\" y=\"18\">", title, "</text>\n"});
  // The addresses of every 16th row, and the grid's ground: what is not loaded.
  for (std::uint32_t row = 0; row < kRows; row += 16)
    putPieces(out, {"<text x=\"4\" y=\"", kSvgTop + row * kSvgScale + 9, "\">",
                    octal(row * kSvgRowAddresses), "</text>\n"});
  putPieces(out, {"<rect x=\"", kSvgLeft, "\" y=\"", kSvgTop, "\" width=\"", kGridSide,
                  "\" height=\"", kGridSide, "\" fill=\"", kMapLegend.entries[0].svgFill,
                  "\"><title>not loaded</title></rect>\n"});
}

void writeLegend(tapecore::OutputFile& out) {
  for (std::uint32_t i = 0; i < kMapLegend.entries.size(); ++i) {
    const LegendEntry& entry = kMapLegend.entries[i];
    std::uint32_t y = kLegendTop + i * kLegendLine;
    putPieces(out, {"<rect x=\"", kSvgLeft, "\" y=\"", y, "\" width=\"12\" height=\"12\" fill=\"",
                    entry.svgFill, "\" stroke=\"#000000\"/>\n<text x=\"", kSvgLeft + 20, "\" y=\"",
                    y + 10, "\">", entry.meaning, "</text>\n"});
  }
}

}  // namespace

void writeSvg(const TapeMap& map, const std::string& name, tapecore::OutputFile& out) {
  writeHead(name, out);
  std::vector<std::uint32_t> records;
  records.reserve(2 * kRecordsNamed);
  std::vector<std::uint8_t> all = mapEntries(map);
  for (std::uint32_t row = 0; row < kRows; ++row) {
    std::uint32_t begin = row * kSvgRowAddresses;
    const std::uint8_t* entries = all.data() + begin;
    for (std::uint32_t first = 0; first < kSvgRowAddresses;) {
      std::uint32_t last = first;
      while (last + 1 < kSvgRowAddresses && entries[last + 1] == entries[first])
        ++last;
      if (entries[first] != 0)
        writeRun(
            map,
            {static_cast<std::uint16_t>(begin + first), static_cast<std::uint16_t>(begin + last)},
            entries[first], records, out);
      first = last + 1;
    }
  }
  writeLegend(out);
  put(out, "</svg>\n");
}

}  // namespace tapemap
