// Small builders for tape image bytes in tests, so that each fixture reads field by field.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tapecore/record.h"

namespace testing_support {

/// Bytes from a list of byte values.
inline std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int value : values)
    out.push_back(static_cast<char>(value));
  return out;
}

inline std::string zeros(std::size_t n) {
  return std::string(n, '\0');
}

/// A record with a correct checksum unless `checksum` is given, and the given delimiter.
inline std::string record(std::uint16_t address, std::vector<std::uint16_t> words,
                          int checksum = -1, std::uint8_t delimiter = 0) {
  tapecore::TapeRecord r;
  r.count = static_cast<std::uint8_t>(words.size());
  r.delimiter = delimiter;
  r.address = address;
  r.words = std::move(words);
  r.checksum = checksum < 0 ? tapecore::computeChecksum(r.address, r.words)
                            : static_cast<std::uint16_t>(checksum);
  std::vector<std::uint8_t> out;
  tapecore::appendRecordBytes(out, r);
  return std::string(out.begin(), out.end());
}

/// The worked example record: count 3, address 001000, words 1, 2, 3, checksum 001006.
inline std::string exampleRecord() {
  return bytes({0x03, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x02, 0x06});
}

}  // namespace testing_support
