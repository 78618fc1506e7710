// Any bytes through tapelist's scan: it ends, every listing line has the word-line form, no
// line is listed for a word the file does not hold, and "Unexpected end" comes at most once.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::MemoryFile input(std::string(reinterpret_cast<const char*>(data), size));
  fuzzing::MemoryFile output;
  tapecore::TapeByteReader tape;
  tapecore::OutputFile listing;
  fuzzing::require(!tape.open(input.path()), "open tape");
  fuzzing::require(!listing.open(output.path(), {tape.identity()}), "open listing");
  int unexpectedEnds = 0;
  auto notes = [&](const tapelist::ScanNote& note) {
    unexpectedEnds += note.kind == tapelist::ScanNote::unexpectedEnd;
  };
  fuzzing::require(!tapelist::scanTape(tape, listing, notes), "scan failed");
  fuzzing::require(!listing.close(), "write listing");
  std::string text = output.contents();
  checkLines(text);
  fuzzing::require(unexpectedEnds <= 1, "Unexpected end shown twice");
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
    ++lines;
  fuzzing::require(lines * 2 <= size, "more words listed than the file holds");
  return 0;
}
