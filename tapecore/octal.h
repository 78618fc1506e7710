// Octal numbers written straight into an output buffer: the columns of tapeshow's records,
// tapelist's listing and tapediff's differences, the addresses of tapemap's ranges, and
// formatOctal6 (tapecore/record.h) beneath them; and the decimal numbers of tapemap's lines and
// tapediff's JSON beside them. Private to the tools: not installed, since a
// consumer of tapecore has formatOctal6 and no need of the tables behind it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tapecore {

/// Largest value that six octal digits hold, plus one.
inline constexpr std::uint32_t kOctal6Limit = 1u << 18;

namespace detail {
// The column of a value split at bit 8, in ASCII digits and blanks, lowest byte first: what the
// bits from 8 up give (kOctalAbove) and what the lowest eight bits add to it (kOctalBelow). The
// two parts share one digit and never carry; 10 KiB in all, which stay in the processor's first
// cache, and a word's two bytes index them directly.
extern const std::array<std::uint64_t, (kOctal6Limit >> 8)> kOctalAbove;
extern const std::array<std::uint64_t, 256> kOctalBelow;

// The six digits of `value` and two blanks, lowest byte first.
inline std::uint64_t octalColumn(std::uint32_t value) {
  return kOctalAbove[value >> 8 & 01777] + kOctalBelow[value & 0377];
}

// Pairs of decimal digits, "00" to "99".
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// How many decimal digits `n` has; most numbers the tools write are short.
inline std::size_t decimalDigits(std::uint32_t n) {
  if (n < 10000) return n < 100 ? (n < 10 ? 1 : 2) : (n < 1000 ? 3 : 4);
  std::size_t digits = 5;
  for (std::uint32_t limit = 100000; digits < 10 && n >= limit; limit *= 10)
    ++digits;
  return digits;
}

// `bytes`, lowest byte first, as they are to stand in memory.
inline std::uint64_t inMemoryOrder(std::uint64_t bytes) {
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i)
      swapped = swapped << 8 | (bytes >> 8 * i & 0xFF);
    return swapped;
  }
  return bytes;
}
}  // namespace detail

/// Writes `value` (below kOctal6Limit) as six octal digits at `out` and returns the end.
/// This is the form the output loops use; formatOctal6 is the same digits as a string.
inline std::uint8_t* putOctal6(std::uint8_t* out, std::uint32_t value) {
  std::uint64_t digits = detail::inMemoryOrder(detail::octalColumn(value));
  std::memcpy(out, &digits, 6);
  return out + 6;
}

/// Writes `value` (below kOctal6Limit) as six octal digits and two blanks, the column of both
/// listings, at `out` and returns the end.
inline std::uint8_t* putOctalColumn(std::uint8_t* out, std::uint32_t value) {
  std::uint64_t column = detail::inMemoryOrder(detail::octalColumn(value));
  std::memcpy(out, &column, 8);
  return out + 8;
}

/// The same column for the word of two bytes in file order, straight from the bytes.
inline std::uint8_t* putOctalColumn(std::uint8_t* out, std::uint8_t high, std::uint8_t low) {
  std::uint64_t column =
      detail::inMemoryOrder(detail::kOctalAbove[high] + detail::kOctalBelow[low]);
  std::memcpy(out, &column, 8);
  return out + 8;
}

/// Writes `n` in decimal, without leading zeros, at `out` and returns the end; its digits are
/// put two at a time from the right.
inline std::uint8_t* putDecimal(std::uint8_t* out, std::uint32_t n) {
  std::uint8_t* end = out + detail::decimalDigits(n);
  std::uint8_t* next = end;
  for (; n >= 100; n /= 100) {
    next -= 2;
    std::memcpy(next, &detail::kDigitPairs[2 * (n % 100)], 2);
  }
  if (n >= 10)
    std::memcpy(next - 2, &detail::kDigitPairs[2 * n], 2);
  else
    next[-1] = static_cast<std::uint8_t>('0' + n);
  return end;
}

}  // namespace tapecore
