#include "tapecore/record.h"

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

void appendRecordBytes(std::vector<std::uint8_t>& out, const TapeRecord& record) {
  std::size_t at = out.size();
  out.resize(at + recordLength(record.words.size()));
  putRecord(out.data() + at, record);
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
