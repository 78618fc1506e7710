// Any bytes through tapeshow's record loop: it ends, and what it prints has the record shape.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tapecore/limits.h"
#include "tapeshow/show.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::MemoryFile input(std::string(reinterpret_cast<const char*>(data), size));
  fuzzing::MemoryFile output;
  tapecore::TapeByteReader in;
  tapecore::OutputFile out;
  fuzzing::require(!in.open(input.path()), "open input");
  fuzzing::require(!out.open(output.path()), "open output");
  tapeshow::ShowResult result = tapeshow::showRecords(in, out);
  fuzzing::require(!out.close(), "write output");
  std::string text = output.contents();
  fuzzing::require(text.empty() || text.back() == '\n', "output ends inside a line");
  fuzzing::require(result.end != tapeshow::ShowEnd::readFailure,
                   "a memory file never fails to read");
  if (result.end == tapeshow::ShowEnd::countTooLarge)
    fuzzing::require(result.count > tapecore::kMaxShownCount, "count");
  // Every finished record is four lines; its text never exceeds what its bytes allow.
  fuzzing::require(text.size() <= 64 + size * 8, "output out of proportion");
  return 0;
}
