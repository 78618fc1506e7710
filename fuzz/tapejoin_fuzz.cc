// Any bytes through tapejoin's copy: it ends, and its output is whole records back to back,
// each with delimiter 0, that a second copy passes through unchanged.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "tapecore/record.h"
#include "tapejoin/copy.h"

namespace {

std::string copyOnce(const std::string& bytes, bool& hadRecords) {
  fuzzing::MemoryFile input(bytes);
  fuzzing::MemoryFile output;
  tapecore::TapeByteReader reader;
  tapecore::OutputFile out;
  fuzzing::require(!reader.open(input.path()), "open input");
  fuzzing::require(!out.open(output.path()), "open output");
  fuzzing::require(!tapejoin::copyInput(reader, out, hadRecords), "copy failed");
  fuzzing::require(!out.close(), "write output");
  return output.contents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bool hadRecords = false;
  std::string copied = copyOnce(std::string(reinterpret_cast<const char*>(data), size), hadRecords);
  fuzzing::require(hadRecords || copied.empty(), "records from an input without records");
  std::size_t at = 0;
  while (at < copied.size()) {
    auto count = static_cast<unsigned char>(copied[at]);
    fuzzing::require(count != 0, "a record with count 0");
    fuzzing::require(at + 1 < copied.size() && copied[at + 1] == 0, "delimiter not 0");
    at += tapecore::recordLength(count);
  }
  fuzzing::require(at == copied.size(), "output ends inside a record");
  bool again = false;
  fuzzing::require(copyOnce(copied, again) == copied, "copying the output changes it");
  return 0;
}
