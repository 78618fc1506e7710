// Prints what the shared library tells about the first record of the tape image it is given.
#include <cstdio>

#include "tapesum.h"

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  std::printf("%s\n", firstRecordSummary(argv[1]).c_str());
  return 0;
}
