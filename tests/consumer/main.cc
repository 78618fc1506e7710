// Prints the checksum of the worked example record and the first byte of the file it is given.
#include <tapecore/byte_reader.h>
#include <tapecore/record.h>

#include <cstdio>
#include <vector>

// tapecore is built with 64-bit file offsets, and FileIdentity holds dev_t and ino_t: a user
// gets the same sizes from its CMake package and from tapecore.pc, on 32-bit architectures too.
#if _FILE_OFFSET_BITS != 64
#error "tapecore's 64-bit file offsets did not reach this program"
#endif

int main(int argc, char** argv) {
  std::vector<std::uint16_t> words{1, 2, 3};
  std::printf("%s\n", tapecore::formatOctal6(tapecore::computeChecksum(01000, words)).c_str());
  tapecore::TapeByteReader reader;
  std::uint8_t first = 0;
  if (argc < 2 || reader.open(argv[1]) || reader.nextByte(first)) return 1;
  std::printf("%u\n", unsigned{first});
  return 0;
}
