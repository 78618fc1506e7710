// The byte layout of a tape image, shared by every tool.
//
// A tape image is a leader of zero bytes, records one after the other (possibly with short gaps of
// zero bytes between them) and a trailer of zero bytes. A record is
//
//   count (1 byte, 1..255)  delimiter (1 byte, 0)  address (2 bytes)
//   count data words (2 bytes each)  checksum (2 bytes)
//
// with every 16-bit field stored high byte first. A record never begins with a zero byte, which
// is how a reader tells records from the zeros around them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace tapecore {

/// Bytes in a record besides its data words: count, delimiter, address and checksum.
inline constexpr std::size_t kRecordOverhead = 6;

/// One record of a tape image, with its fields as they stand in the file.
struct TapeRecord {
  std::uint8_t count = 0;            ///< number of data words, 1 to 255
  std::uint8_t delimiter = 0;        ///< the byte after the count, as read (0 in a sound record)
  std::uint16_t address = 0;         ///< load address of the first data word
  std::vector<std::uint16_t> words;  ///< the data words in file order, exactly `count` of them
  std::uint16_t checksum = 0;        ///< the stored checksum word, as read
};

/// The 16-bit value of two bytes in file order: the first byte is the high one.
constexpr std::uint16_t makeWord(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::uint16_t>(first << 8 | second);
}

/// Adds one word to a running checksum, wrapping at 65536.
constexpr std::uint16_t addToChecksum(std::uint16_t sum, std::uint16_t word) {
  return static_cast<std::uint16_t>(sum + word);
}

/// The checksum a record must carry: its address plus all its data words, modulo 65536.
std::uint16_t computeChecksum(std::uint16_t address, std::span<const std::uint16_t> words);

/// Length in bytes of a record of `count` data words.
constexpr std::size_t recordLength(std::size_t count) {
  return 2 * count + kRecordOverhead;
}

/// Largest value that six octal digits hold, plus one.
inline constexpr std::uint32_t kOctal6Limit = 1u << 18;

namespace detail {
// Every pair and every quadruple of octal digits, so that six digits take two look-ups.
inline constexpr auto kOctalPairs = [] {
  std::array<char, 2 * 64> pairs{};
  for (int i = 0; i < 64; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 8);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 8);
  }
  return pairs;
}();
inline constexpr auto kOctalQuads = [] {
  std::array<char, 4 * 4096> quads{};
  for (int i = 0; i < 4096; ++i) {
    for (int digit = 0; digit < 4; ++digit)
      quads[4 * i + digit] = static_cast<char>('0' + (i >> (9 - 3 * digit) & 7));
  }
  return quads;
}();
}  // namespace detail

/// Writes `value` (below kOctal6Limit) as six octal digits at `out` and returns the end.
/// This is the form the hot output loops use; formatOctal6 is the same digits as a string.
inline char* putOctal6(char* out, std::uint32_t value) {
  std::memcpy(out, detail::kOctalPairs.data() + 2 * (value >> 12 & 63), 2);
  std::memcpy(out + 2, detail::kOctalQuads.data() + 4 * (value & 4095), 4);
  return out + 6;
}

/// `value` (below kOctal6Limit) as exactly six octal digits, filled with 0 on the left.
std::string formatOctal6(std::uint32_t value);

/// Appends the bytes of `record` to `out` as they stand in a tape image. The count written is
/// `record.count`, so a record whose words do not match its count can be made on purpose.
void appendRecordBytes(std::vector<std::uint8_t>& out, const TapeRecord& record);

}  // namespace tapecore
