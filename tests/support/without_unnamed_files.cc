// Runs a program as it runs on a file system without unnamed files:
//   without_unnamed_files PROGRAM [ARG...]
#include <unistd.h>

#include <cstdio>

#include "tests/support/no_unnamed_files.h"

int main(int argc, char** argv) {
  if (argc < 2 || !testing_support::refuseUnnamedFiles()) {
    std::fputs("without_unnamed_files: cannot refuse O_TMPFILE here\n", stderr);
    return 126;
  }
  execvp(argv[1], argv + 1);
  std::perror("without_unnamed_files");
  return 127;
}
