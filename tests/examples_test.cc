// The shipped example is the generator's own output, so anyone can make it again.
#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

TEST(Examples, SampleIsMadeByTheGenerator) {
  TempDir dir;
  RunResult made = runProgram(
      TAPEGEN_PATH, {"--records", "3", "--words", "1-6", "--seed", "2", dir / "s.abs"}, "");
  ASSERT_EQ(made.exitCode, 0) << made.err;
  std::string shipped = readFile(std::string(SOURCE_DIR) + "/examples/sample.abs");
  ASSERT_FALSE(shipped.empty());
  EXPECT_TRUE(dir.read("s.abs") == shipped);
}

}  // namespace
