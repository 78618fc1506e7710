#include "tapecore/octal.h"

namespace tapecore {

namespace detail {
// Built at compile time for the inline functions of octal.h: the six digits that `value`
// gives, as numbers, lowest byte first.
constexpr std::uint64_t octalDigitValues(std::uint64_t value) {
  std::uint64_t digits = 0;
  for (int digit = 0; digit < 6; ++digit)
    digits |= (value >> (15 - 3 * digit) & 7) << 8 * digit;
  return digits;
}
constexpr std::array<std::uint64_t, (kOctal6Limit >> 8)> kOctalAbove = [] {
  std::array<std::uint64_t, (kOctal6Limit >> 8)> table{};
  for (std::uint64_t above = 0; above < table.size(); ++above)
    table[above] = octalDigitValues(above << 8) + 0x2020'3030'3030'3030;
  return table;
}();
constexpr std::array<std::uint64_t, 256> kOctalBelow = [] {
  std::array<std::uint64_t, 256> table{};
  for (std::uint64_t below = 0; below < table.size(); ++below)
    table[below] = octalDigitValues(below);
  return table;
}();
}  // namespace detail

}  // namespace tapecore
