#include "tapecore/octal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Every value the tools print, against printf: the column of a value, and of a word from its
// two bytes, is its six digits and two blanks, and writes nothing beyond its eight bytes.
TEST(PutOctalColumn, EveryValueAsPrintfWritesIt) {
  char expected[16];
  std::uint8_t out[10];
  for (std::uint32_t value = 0; value < tapecore::kOctal6Limit; ++value) {
    std::snprintf(expected, sizeof expected, "%06o  ", value);
    out[8] = 0xEE;
    ASSERT_EQ(tapecore::putOctalColumn(out, value), out + 8);
    ASSERT_EQ(std::string(out, out + 8), expected) << value;
    ASSERT_EQ(out[8], 0xEE) << value;
    if (value < 65536) {
      auto high = static_cast<std::uint8_t>(value >> 8), low = static_cast<std::uint8_t>(value);
      tapecore::putOctalColumn(out, high, low);
      ASSERT_EQ(std::string(out, out + 8), expected) << "bytes of " << value;
    }
    ASSERT_EQ(tapecore::putOctal6(out, value), out + 6);
    ASSERT_EQ(std::string(out, out + 6), std::string(expected, 6)) << value;
  }
}

}  // namespace
