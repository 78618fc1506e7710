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

/// A record as a test builds it, its words as numbers: what a tool is expected to see.
struct BuiltRecord {
  std::uint8_t count = 0;
  std::uint8_t delimiter = 0;
  std::uint16_t address = 0;
  std::vector<std::uint16_t> words;
  std::uint16_t checksum = 0;
};

/// Appends the bytes of `r` as they stand in a tape image, every 16-bit field high byte first.
inline void appendRecord(std::vector<std::uint8_t>& out, const BuiltRecord& r) {
  auto word = [&](std::uint16_t w) {
    out.push_back(static_cast<std::uint8_t>(w >> 8));
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
  };
  out.push_back(r.count);
  out.push_back(r.delimiter);
  word(r.address);
  for (std::uint16_t w : r.words)
    word(w);
  word(r.checksum);
}

/// A record with a correct checksum unless `checksum` is given, and the given delimiter.
inline std::string record(std::uint16_t address, std::vector<std::uint16_t> words,
                          int checksum = -1, std::uint8_t delimiter = 0) {
  BuiltRecord r;
  r.count = static_cast<std::uint8_t>(words.size());
  r.delimiter = delimiter;
  r.address = address;
  r.words = std::move(words);
  r.checksum = checksum < 0 ? tapecore::computeChecksum(r.address, r.words)
                            : static_cast<std::uint16_t>(checksum);
  std::vector<std::uint8_t> out;
  appendRecord(out, r);
  return std::string(out.begin(), out.end());
}

/// The worked example record: count 3, address 001000, words 1, 2, 3, checksum 001006.
inline std::string exampleRecord() {
  return bytes({0x03, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x02, 0x06});
}

}  // namespace testing_support
