#include "program/start.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tapecore/buffered_file.h"
#include "tests/support/temp_dir.h"

namespace {

using tapecore::OutputFile;
using testing_support::TempDir;

// A program started with standard descriptors closed: each closed one becomes /dev/null, so
// that a file opened afterwards does not take its place and get what is written to it.
TEST(StandardDescriptors, ClosedOnesBecomeTheNullDevice) {
  TempDir dir;
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  const std::vector<int> cases[] = {{0}, {1}, {2}, {1, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    EXPECT_EXIT(
        {
          for (int fd : closed)
            close(fd);
          if (program::ensureStandardDescriptors()) _exit(10);
          OutputFile file;
          if (file.open(dir / "out")) _exit(11);
          char byte = 0;
          for (int fd : closed) {
            struct stat info {};
            if (fstat(fd, &info) != 0 || info.st_rdev != null.st_rdev) _exit(12);
            if (fd == STDIN_FILENO ? read(fd, &byte, 1) != 0 : write(fd, "x", 1) != 1) _exit(13);
          }
          if (file.close() || !testing_support::readFile(dir / "out").empty()) _exit(14);
          _exit(0);
        },
        ::testing::ExitedWithCode(0), "")
        << "closed " << closed.size() << " from " << closed.front();
  }
}

}  // namespace
