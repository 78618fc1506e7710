// Any bytes through tapelist's scan: it ends, every listing line has the word-line form, no
// line is listed for a word the file does not hold, "Unexpected end" comes at most once, and the
// listing and the notes are what the scan's rules give when they are followed byte by byte on the
// plain bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tapecore/limits.h"
#include "tapelist/scan.h"

namespace {

bool isOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

// 6 digits, 2 blanks, 6 digits, 2 blanks, up to 2 bytes of 32 or more, CR LF.
void checkLines(const std::string& listing) {
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find("\r\n", start);
    fuzzing::require(end != std::string::npos, "listing ends inside a line");
    std::string line = listing.substr(start, end - start);
    fuzzing::require(line.size() >= 16 && line.size() <= 18, "word line length");
    for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 5u, 8u, 9u, 10u, 11u, 12u, 13u})
      fuzzing::require(isOctalDigit(line[i]), "octal digits");
    fuzzing::require(line.substr(6, 2) == "  " && line.substr(14, 2) == "  ",
                     "blanks between fields");
    for (std::size_t i = 16; i < line.size(); ++i)
      fuzzing::require(static_cast<unsigned char>(line[i]) >= 32, "control byte in listing");
    start = end + 2;
  }
}

// The file's bytes and then zeros, one at a time, with the end showing after byte i when its unit
// of two cannot be filled: the reader's rules, with no reader.
struct ByRules {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t take() { return at < size ? data[at++] : (++at, std::uint8_t{0}); }
  bool atEnd() const { return at > 0 && (at - 1) / 2 * 2 + 2 > size; }
};

void listByRules(ByRules& tape, std::uint8_t count, std::string& listing,
                 std::vector<std::string>& notes) {
  tape.take();
  if (tape.atEnd()) return;
  std::uint8_t high = tape.take();
  if (tape.atEnd()) return;
  std::uint8_t low = tape.take();
  if (tape.atEnd()) return;
  unsigned address = unsigned(high) << 8 | low, sum = address;
  for (unsigned wordAddress = address; wordAddress < address + count; ++wordAddress) {
    if (tape.atEnd()) continue;
    high = tape.take();
    if (tape.atEnd()) continue;
    low = tape.take();
    if (tape.atEnd()) continue;
    char line[24];
    std::snprintf(line, sizeof line, "%06o  %06o  ", wordAddress, unsigned(high) << 8 | low);
    listing += line;
    for (std::uint8_t byte : {high, low})
      if (byte >= 32) listing += static_cast<char>(byte);
    listing += "\r\n";
    sum = (sum + (unsigned(high) << 8 | low)) % 65536;
  }
  high = tape.take();
  if (tape.atEnd()) return;
  low = tape.take();
  unsigned checksum = unsigned(high) << 8 | low;
  if (checksum != sum)
    notes.push_back("checksum " + std::to_string(checksum) + " " + std::to_string(sum));
}

// After the trailer the rest of the file is looked through: from the byte after its fifth zero,
// which the rules take whatever it is.
std::string scanByRules(ByRules tape, std::vector<std::string>& notes) {
  std::string listing;
  bool firstRecord = true, endOfTape = false;
  while (!tape.atEnd() && !endOfTape) {
    std::size_t runStart = tape.at;
    std::uint8_t byte = tape.take();
    unsigned zeroRun = 0;
    while (byte == 0 && !tape.atEnd() && !endOfTape) {
      byte = tape.take();
      ++zeroRun;
      if (!firstRecord && zeroRun >= tapecore::kListEndingZeros) endOfTape = true;
    }
    // The file's last byte, a zero that came with the end, still counts as a zero of the run.
    bool lastOfFile = byte == 0 && tape.atEnd() && tape.at <= tape.size;
    if (!firstRecord && !endOfTape && lastOfFile && zeroRun + 1 >= tapecore::kListEndingZeros)
      endOfTape = true;
    firstRecord = false;
    if (!tape.atEnd() && !endOfTape) listByRules(tape, byte, listing, notes);
    if (tape.atEnd() && !endOfTape) notes.push_back("end");
    if (endOfTape) {
      notes.push_back("trailer at " + std::to_string(runStart));
      std::size_t after = runStart + tapecore::kListEndingZeros;
      for (std::size_t i = after; i < tape.size; ++i) {
        if (tape.data[i] != 0) {
          notes.push_back("data after " + std::to_string(runStart));
          break;
        }
      }
    }
  }
  return listing;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::MemoryFile input(std::string(reinterpret_cast<const char*>(data), size));
  fuzzing::MemoryFile output;
  tapecore::TapeByteReader tape;
  tapecore::OutputFile listing;
  fuzzing::require(!tape.open(input.path()), "open tape");
  fuzzing::require(!listing.open(output.path(), {tape.identity()}), "open listing");
  int unexpectedEnds = 0;
  std::vector<std::string> notesSeen, notesByRules;
  auto notes = [&](const tapelist::ScanNote& note) {
    unexpectedEnds += note.kind == tapelist::ScanNote::unexpectedEnd;
    if (note.kind == tapelist::ScanNote::checksumError)
      notesSeen.push_back("checksum " + std::to_string(note.stored) + " " +
                          std::to_string(note.computed));
    else if (note.kind == tapelist::ScanNote::trailer)
      notesSeen.push_back("trailer at " + std::to_string(note.at));
    else if (note.kind == tapelist::ScanNote::dataAfterTrailer)
      notesSeen.push_back("data after " + std::to_string(note.at));
    else
      notesSeen.push_back("end");
  };
  fuzzing::require(!tapelist::scanTape(tape, &listing, notes), "scan failed");
  fuzzing::require(!listing.close(), "write listing");
  std::string text = output.contents();
  checkLines(text);
  fuzzing::require(unexpectedEnds <= 1, "Unexpected end shown twice");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
    ++lines;
  fuzzing::require(lines * 2 <= size, "more words listed than the file holds");
  fuzzing::require(scanByRules({data, size}, notesByRules) == text,
                   "listing differs from the rules");
  fuzzing::require(notesByRules == notesSeen, "notes differ from the rules");
  return 0;
}
