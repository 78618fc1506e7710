// Any two tape images (the fuzzer's bytes split at a place its first byte chooses) through
// tapediff: each loads as the plain walk has it, an image loads the same as itself, and the
// difference lines are exactly the addresses where the walks' loads differ.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_load.h"
#include "tapediff/diff.h"

namespace {

// Each part of the input is loaded by tapediff from an in-memory file, and its error counts are
// compared with the plain walk's before the loaded tape passes to the caller, who owns it. The
// entry point walks both parts again to build the expected difference lines, then checks the
// yes-or-no answer and the written lines against them. A mismatch aborts the process.
std::unique_ptr<tapediff::LoadedTape> loadBytes(const std::uint8_t* data, std::size_t size) {
  fuzzing::MemoryFile input(std::string(reinterpret_cast<const char*>(data), size));
  tapecore::TapeByteReader reader;
  fuzzing::require(!reader.open(input.path()), "open input");
  auto tape = std::make_unique<tapediff::LoadedTape>();
  fuzzing::require(!tapediff::loadTape(reader, *tape), "load failed");
  fuzzing::ReferenceLoad expected = fuzzing::referenceLoad(data, size);
  fuzzing::require(tape->checksumErrors == expected.checksumErrors, "checksum errors");
  fuzzing::require(tape->cutRecords == expected.cutRecords, "cut records");
  fuzzing::require(tape->badDelimiters == expected.badDelimiters, "delimiters not 0");
  return tape;
}

// A loaded 0 prints as 000000, which keeps it apart from -1, an address where nothing was loaded.
std::string column(int word) {
  if (word < 0) return "------";
  char text[8];
  std::snprintf(text, sizeof text, "%06o", static_cast<unsigned>(word));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte belongs to neither part. 0 leaves A empty and 255 leaves B empty; with size 11
  // and a first byte of 128 the split is 1 + 1280 / 255 = 6, which gives each part five bytes.
  std::size_t split = 1 + data[0] * (size - 1) / 255;
  const std::uint8_t* b = data + split;
  std::size_t bSize = size - split;
  auto tapeA = loadBytes(data + 1, split - 1);
  auto tapeB = loadBytes(b, bSize);
  fuzzing::require(!tapediff::loadsDiffer(tapeA->load, tapeA->load),
                   "an image differs from itself");

  fuzzing::ReferenceLoad a = fuzzing::referenceLoad(data + 1, split - 1);
  fuzzing::ReferenceLoad other = fuzzing::referenceLoad(b, bSize);
  std::string expected;
  for (unsigned address = 0; address < 65536; ++address) {
    // Addresses loaded by neither part are equal at -1 and skipped, but a loaded 0 against an
    // address not loaded is a difference.
    if (a.words[address] == other.words[address]) continue;
    expected += column(static_cast<int>(address)) + "  " + column(a.words[address]) + "  " +
                column(other.words[address]) + "\n";
  }
  fuzzing::require(tapediff::loadsDiffer(tapeA->load, tapeB->load) == !expected.empty(),
                   "differ or not, against the walks");
  fuzzing::MemoryFile output;
  tapecore::OutputFile out;
  fuzzing::require(!out.open(output.path()), "open output");
  tapediff::writeDifferences(tapeA->load, tapeB->load, out);
  fuzzing::require(!out.close(), "close output");
  fuzzing::require(output.contents() == expected, "difference lines against the walks");
  return 0;
}
