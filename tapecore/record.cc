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

std::string formatOctal6(std::uint32_t value) {
  std::uint8_t digits[6];
  putOctal6(digits, value);
  return std::string(digits, digits + 6);
}

std::size_t leadingZeros(std::span<const std::uint8_t> bytes) {
  constexpr std::size_t kWord = sizeof(std::uint64_t), kStride = 8 * kWord;
  // Each word loaded on its own stays in a register; copied into an array, it went by the stack.
  auto wordAt = [](const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, kWord);
    return word;
  };
  std::size_t at = 0;
  // Eight machine words at a time while they are all zero, as memchr looks for a byte; then a
  // word at a time, and the bytes of the word that holds the first byte that is not 0, or the
  // last few, one by one.
  for (; bytes.size() - at >= kStride; at += kStride) {
    const std::uint8_t* p = bytes.data() + at;
    std::uint64_t any = (wordAt(p) | wordAt(p + 8) | wordAt(p + 16) | wordAt(p + 24)) |
                        (wordAt(p + 32) | wordAt(p + 40) | wordAt(p + 48) | wordAt(p + 56));
    if (any != 0) break;
  }
  for (; bytes.size() - at >= kWord; at += kWord)
    if (wordAt(bytes.data() + at) != 0) break;
  while (at < bytes.size() && bytes[at] == 0)
    ++at;
  return at;
}

}  // namespace tapecore
