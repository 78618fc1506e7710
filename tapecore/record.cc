#include "tapecore/record.h"

#include <algorithm>
#include <cstring>

#include "tapecore/octal.h"

namespace tapecore {

std::uint16_t computeChecksum(std::uint16_t address, std::span<const std::uint16_t> words) {
  std::uint16_t sum = address;
  for (std::uint16_t word : words)
    sum = addToChecksum(sum, word);
  return sum;
}

std::uint16_t computeChecksum(std::uint16_t address, TapeWords words) {
  std::uint16_t sum = address;
  for (std::uint16_t word : words)
    sum = addToChecksum(sum, word);
  return sum;
}

// The fields at their places: count, delimiter, address, words, checksum.
TapeRecord readRecord(std::span<const std::uint8_t> bytes) {
  TapeRecord record;
  record.count = bytes[0];
  record.delimiter = bytes[1];
  record.address = makeWord(bytes[2], bytes[3]);
  record.words = TapeWords(bytes.subspan(4, 2 * std::size_t{record.count}));
  std::size_t checksumAt = 4 + 2 * std::size_t{record.count};
  record.checksum = makeWord(bytes[checksumAt], bytes[checksumAt + 1]);
  return record;
}

static std::uint8_t* putWord(std::uint8_t* out, std::uint16_t word) {
  out[0] = static_cast<std::uint8_t>(word >> 8);
  out[1] = static_cast<std::uint8_t>(word & 0xFF);
  return out + 2;
}

std::uint8_t* putRecord(std::uint8_t* out, const TapeRecord& record) {
  *out++ = record.count;
  *out++ = record.delimiter;
  out = putWord(out, record.address);
  std::span<const std::uint8_t> words = record.words.bytes();
  if (!words.empty()) std::memcpy(out, words.data(), words.size());
  return putWord(out + words.size(), record.checksum);
}

void appendRecordBytes(std::vector<std::uint8_t>& out, const TapeRecord& record) {
  std::size_t at = out.size();
  out.resize(at + recordLength(record.words.size()));
  putRecord(out.data() + at, record);
}

RecordReach reachOf(std::uint8_t count, std::uint64_t bytes) {
  std::uint64_t checksumAt = 4 + 2 * std::uint64_t{count};
  RecordReach reach;
  reach.delimiter = bytes >= 2;
  reach.address = bytes >= 4;
  reach.words = bytes < 4 ? 0 : static_cast<std::size_t>(std::min(checksumAt, bytes) - 4) / 2;
  reach.checksumBegun = bytes > checksumAt;
  reach.whole = bytes >= checksumAt + 2;
  return reach;
}

std::string formatOctal6(std::uint32_t value) {
  std::uint8_t digits[6];
  putOctal6(digits, value);
  return std::string(digits, digits + 6);
}

std::size_t leadingZeros(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kStride = 4 * sizeof(std::uint64_t);
  std::size_t at = 0;
  // Four machine words at a time while they are all zero, as memchr looks for a byte; then the
  // last few bytes, or those of the stride that holds the first byte that is not 0, one by one.
  for (; bytes.size() - at >= kStride; at += kStride) {
    std::uint64_t words[4];
    std::memcpy(words, bytes.data() + at, kStride);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) break;
  }
  while (at < bytes.size() && bytes[at] == 0)
    ++at;
  return at;
}

}  // namespace tapecore
