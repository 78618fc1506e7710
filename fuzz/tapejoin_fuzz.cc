// Any bytes through tapejoin's copy: it ends, its output is whole records back to back, each with
// delimiter 0, that a second copy passes through unchanged, and it is what the copy's rules give
// when they are followed byte by byte on the plain bytes.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tapecore/record.h"
#include "tapejoin/copy.h"

namespace {

std::string copyOnce(const std::string& bytes, tapejoin::CopyOutcome& outcome) {
  fuzzing::MemoryFile input(bytes);
  fuzzing::MemoryFile output;
  tapecore::TapeByteReader reader;
  tapecore::OutputFile out;
  fuzzing::require(!reader.open(input.path()), "open input");
  fuzzing::require(!out.open(output.path()), "open output");
  fuzzing::require(!tapejoin::copyInput(reader, out, outcome), "copy failed");
  fuzzing::require(!out.close(), "write output");
  return output.contents();
}

// The copy's rules one byte at a time, with no reader: the file's bytes and then zeros, and the
// end showing after byte i when its unit of two cannot be filled.
std::string copyByRules(const std::uint8_t* data, std::size_t size,
                        tapejoin::CopyOutcome& outcome) {
  std::size_t at = 0;
  auto next = [&] { return at < size ? data[at++] : (++at, std::uint8_t{0}); };
  auto atEnd = [&] { return (at - 1) / 2 * 2 + 2 > size; };
  std::string out;
  std::uint8_t count;
  do
    count = next();
  while (count == 0 && !atEnd());
  outcome = {count != 0, false, false, 0};
  while (count != 0) {
    std::size_t start = at - 1;
    out += static_cast<char>(count);
    next();
    out += '\0';
    for (std::size_t i = 2; i < tapecore::recordLength(count); ++i)
      out += static_cast<char>(next());
    outcome.cutOff = outcome.cutOff || start + tapecore::recordLength(count) > size;
    unsigned zeros = 0;
    do
      count = next();
    while (count == 0 && ++zeros < tapecore::kJoinEndingZeros);
    if (count == 0 && at < size) {  // the four zeros end the input: is anything left behind?
      for (std::size_t i = at; i < size && !outcome.recordsLeft; ++i)
        outcome.recordsLeft = data[i] != 0;
      if (outcome.recordsLeft) outcome.endedAt = at - tapecore::kJoinEndingZeros;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tapejoin::CopyOutcome outcome;
  std::string copied = copyOnce(std::string(reinterpret_cast<const char*>(data), size), outcome);
  fuzzing::require(outcome.hadRecords || copied.empty(), "records from an input without records");
  tapejoin::CopyOutcome byRules;
  fuzzing::require(copyByRules(data, size, byRules) == copied, "copy differs from the rules");
  fuzzing::require(byRules.hadRecords == outcome.hadRecords && byRules.cutOff == outcome.cutOff,
                   "outcome differs from the rules");
  fuzzing::require(byRules.recordsLeft == outcome.recordsLeft && byRules.endedAt == outcome.endedAt,
                   "records left behind differ from the rules");
  std::size_t at = 0;
  while (at < copied.size()) {
    auto count = static_cast<unsigned char>(copied[at]);
    fuzzing::require(count != 0, "a record with count 0");
    fuzzing::require(at + 1 < copied.size() && copied[at + 1] == 0, "delimiter not 0");
    at += tapecore::recordLength(count);
  }
  fuzzing::require(at == copied.size(), "output ends inside a record");
  tapejoin::CopyOutcome again;
  fuzzing::require(copyOnce(copied, again) == copied, "copying the output changes it");
  fuzzing::require(!again.cutOff, "whole records taken as cut off");
  return 0;
}
