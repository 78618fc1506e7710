// What a tape image loads, worked out the plain way for the fuzz targets to compare with: the
// bytes walked one by one, zeros skipped wherever they stand, each record applied word by word
// into a table of its own. Nothing of the load or the scanner is used.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

struct ReferenceLoad {
  std::vector<int> words = std::vector<int>(65536, -1);  ///< -1 where nothing is loaded
  std::vector<std::uint64_t> loadedBy = std::vector<std::uint64_t>(65536, 0);
  std::vector<std::uint64_t> firstLoadedBy = std::vector<std::uint64_t>(65536, 0);
  std::uint64_t records = 0;
  std::uint64_t wordsApplied = 0;
  std::uint64_t checksumErrors = 0;
  std::uint64_t cutRecords = 0;
  std::uint64_t badDelimiters = 0;  ///< records whose delimiter is in the file and not 0
};

inline ReferenceLoad referenceLoad(const std::uint8_t* data, std::size_t size) {
  ReferenceLoad load;
  std::size_t at = 0;
  while (at < size) {
    if (data[at] == 0) {
      ++at;
      continue;
    }
    std::size_t count = data[at], length = 2 * count + 6, held = size - at;
    ++load.records;
    if (held >= 2 && data[at + 1] != 0) ++load.badDelimiters;
    if (held >= 4) {
      unsigned address = data[at + 2] * 256u + data[at + 3];
      unsigned sum = address;
      for (std::size_t i = 0; i < count && 4 + 2 * i + 1 < held; ++i) {
        unsigned word = data[at + 4 + 2 * i] * 256u + data[at + 5 + 2 * i];
        if (load.words[(address + i) % 65536] < 0)
          load.firstLoadedBy[(address + i) % 65536] = load.records;
        load.words[(address + i) % 65536] = static_cast<int>(word);
        load.loadedBy[(address + i) % 65536] = load.records;
        ++load.wordsApplied;
        sum += word;
      }
      if (held >= length && sum % 65536 != data[at + length - 2] * 256u + data[at + length - 1])
        ++load.checksumErrors;
    }
    if (held < length) {
      ++load.cutRecords;
      break;
    }
    at += length;
  }
  return load;
}

}  // namespace fuzzing
