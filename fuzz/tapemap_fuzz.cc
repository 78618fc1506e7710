// Any bytes through tapemap: its load is the plain walk's, word by word and record by record,
// its damage is the walk's checksum errors and cut records, and its map begins with the walk's
// counts and has one range line per run of loaded addresses; the records of a range are the
// walk's.
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_load.h"
#include "tapemap/map.h"
#include "tapemap/text.h"

// Gives the same bytes to two loaders, tapemap through a file and a reader and the reference walk
// straight from memory, and holds them against each other. One pass over the whole memory compares
// each address and counts the runs of loaded words, which the check of the printed text needs at
// the end. Between the two, the records of address ranges are compared. An input that meets every
// requirement returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::MemoryFile input(std::string(reinterpret_cast<const char*>(data), size));
  tapecore::TapeByteReader reader;
  fuzzing::require(!reader.open(input.path()), "open input");
  auto state = std::make_unique<tapemap::MapState>();
  fuzzing::require(!tapemap::mapTape(reader, *state), "map failed");
  fuzzing::ReferenceLoad expected = fuzzing::referenceLoad(data, size);
  const tapecore::Load& load = state->map.load;
  fuzzing::require(load.records() == expected.records, "records differ from the walk");
  fuzzing::require(load.wordsApplied() == expected.wordsApplied, "words differ from the walk");
  std::size_t runs = 0;
  for (std::uint32_t address = 0; address < tapecore::kMemoryWords; ++address) {
    // The walk marks an address that nothing loaded with a negative word, so the words themselves
    // are compared only where this is true.
    bool loaded = expected.words[address] >= 0;
    fuzzing::require(load.isLoaded(address) == loaded, "loaded or not, against the walk");
    fuzzing::require(load.loadedBy(address) == expected.loadedBy[address], "loaded by another");
    fuzzing::require(load.firstLoadedBy(address) == expected.firstLoadedBy[address],
                     "loaded first by another");
    fuzzing::require(!loaded || load.word(address) == expected.words[address], "word differs");
    // A run is counted at its first address: loaded words at 5, 6 and 9 make two runs. Address 0
    // is tested first, which keeps address - 1 from wrapping.
    runs += loaded && (address == 0 || expected.words[address - 1] < 0);
  }
  // The records of a range that the input's first bytes choose, and of all of memory.
  auto first = static_cast<std::uint16_t>(size > 1 ? data[0] << 8 | data[1] : 0);
  // Nothing orders the two bounds. When first lies above last, the walk collects no records and
  // the load must hand over none.
  auto last = static_cast<std::uint16_t>(size > 3 ? data[2] << 8 | data[3] : 0177777);
  for (tapecore::AddressRange range : {tapecore::AddressRange{first, last}, {0, 0177777}}) {
    for (bool firstToo : {false, true}) {
      // The set sorts the record numbers and drops repeats, so the comparison below holds the load
      // to giving each record once, in ascending order.
      std::set<std::uint64_t> walked;
      // The counter is wider than an address: at 16 bits it would wrap after 0177777 and the range
      // of all memory would never end.
      for (std::uint32_t address = range.first; !range.empty() && address <= range.last;
           ++address) {
        if (expected.loadedBy[address] != 0) walked.insert(expected.loadedBy[address]);
        if (firstToo && expected.firstLoadedBy[address] != 0)
          walked.insert(expected.firstLoadedBy[address]);
      }
      std::vector<std::uint64_t> taken;
      auto take = [&](std::span<const std::uint32_t> piece) {
        taken.insert(taken.end(), piece.begin(), piece.end());
      };
      load.forEachRecordPiece(
          range, firstToo ? tapecore::RangeRecords::firstAndLast : tapecore::RangeRecords::holding,
          take);
      fuzzing::require(taken == std::vector<std::uint64_t>(walked.begin(), walked.end()),
                       "the records of a range differ from the walk");
    }
  }
  fuzzing::require(state->map.damaged ==
                       (expected.checksumErrors + expected.cutRecords + expected.badDelimiters > 0),
                   "damage differs from the walk");

  fuzzing::MemoryFile output;
  tapecore::OutputFile out;
  fuzzing::require(!out.open(output.path()), "open output");
  fuzzing::require(!tapemap::writeMapText(state->map, out), "write map");
  fuzzing::require(!out.close(), "close output");
  std::string map = output.contents();
  std::string counts =
      std::to_string(expected.records) + (expected.records == 1 ? " record, " : " records, ") +
      std::to_string(expected.wordsApplied) + (expected.wordsApplied == 1 ? " word\n" : " words\n");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  fuzzing::require(map.rfind(counts, 0) == 0, "counts line");
  std::size_t at = counts.size(), lines = 0;
  while (at < map.size() && map[at] >= '0' && map[at] <= '7') {
    at = map.find('\n', at) + 1;
    ++lines;
  }
  fuzzing::require(lines == runs, "one range line per run of loaded addresses");
  return 0;
}
