// Each tool on input chosen to hurt: megabytes of random bytes, long runs of zeros, devices,
// unusual names. Each must give its documented result, never crash or hang, and leave its
// inputs as they were.
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <sstream>
#include <string>

#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

// The standard fixes the sequence std::mt19937 gives for a seed, so a failure repeats with the
// same bytes on the next run. The tests pass different seeds, so each tool reads noise of its own.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random());
  return bytes;
}

// Relative names in the arguments and in the dialogue's replies resolve inside `dir`. The limit of
// 60 seconds turns a hang into a result whose timedOut the tests can check.
RunResult runIn(const TempDir& dir, const std::string& program,
                const std::vector<std::string>& args, const std::string& input) {
  RunOptions options;
  options.workingDirectory = dir.path();
  options.timeoutSeconds = 60;
  return runProgram(program, args, input, options);
}

// Whole records back to back, each with delimiter 0, as tapejoin writes them.
bool wholeRecords(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // The bound is tested before the delimiter is read, so a count in the very last byte gives
    // false.
    if (bytes[at] == 0 || at + 1 >= bytes.size() || bytes[at + 1] != 0) return false;
    // Without the cast, a count above 127 would be negative where char is signed. A count of 3
    // moves `at` on by 12 bytes: count, delimiter, address, three words and checksum.
    at += tapecore::recordLength(static_cast<unsigned char>(bytes[at]));
  }
  // A last record that is cut short carries `at` beyond the size, so only an exact landing passes.
  return at == bytes.size();
}

TEST(BadInput, TapeshowOnRandomBytesZerosAndDevices) {
  TempDir dir;
  const std::string noise = randomBytes(4 << 20, 1);
  dir.write("noise.abs", noise);
  dir.write("zeros.abs", zeros(3 << 20));
  RunResult result = runIn(dir, TAPESHOW_PATH, {"noise.abs"}, "");
  EXPECT_FALSE(result.timedOut);
  EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2) << result.exitCode;
  EXPECT_TRUE(result.out.empty() || result.out.back() == '\n');
  EXPECT_TRUE(dir.read("noise.abs") == noise);
  for (const char* name : {"zeros.abs", "/dev/null"}) {
    result = runIn(dir, TAPESHOW_PATH, {name}, "");
    EXPECT_EQ(result.out, "") << name;
    EXPECT_EQ(result.exitCode, 0) << name;
  }
  const std::string odd = "a, \"b\" \xc3\xa4 'c'.abs";
  dir.write(odd, exampleRecord());
  result = runIn(dir, TAPESHOW_PATH, {odd}, "");
  // The count line is 34 characters long: 8 + 6 for the count, 13 + 6 for the address, and the
  // line end.
  EXPECT_EQ(result.out.substr(0, 34), "COUNT = 000003   ADDRESS = 001000\n");
}

TEST(BadInput, TapelistOnRandomBytesAndZeros) {
  TempDir dir;
  const std::string noise = randomBytes(4 << 20, 2);
  dir.write("noise.abs", noise);
  RunResult result = runIn(dir, TAPELIST_PATH, {}, "noise.abs\nnoise.lst\n");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 2);  // a damaged tape image
  const std::string header = "PT/ABS File: noise.abs\r\nDump File: noise.lst\r\nWorking...\r\n";
  // This must stop the test on a mismatch: the substr below throws if the output is shorter than
  // the header.
  ASSERT_EQ(result.out.substr(0, header.size()), header);
  const std::regex message("Checksum error, expected  [0-9]+  got  [0-9]+ |Unexpected end");
  std::istringstream lines(result.out.substr(header.size()));
  for (std::string line; std::getline(lines, line);) {
    // getline takes off only the \n, so the \r is still there and is cut before the whole line is
    // matched.
    EXPECT_TRUE(!line.empty() && line.back() == '\r' &&
                std::regex_match(line.substr(0, line.size() - 1), message))
        << line;
  }
  EXPECT_TRUE(dir.read("noise.abs") == noise);
  std::string listing = dir.read("noise.lst");
  // A listing line shows one word, which takes two bytes of the image, so 4 MiB of noise can give
  // at most 2097152 lines.
  EXPECT_LE(std::count(listing.begin(), listing.end(), '\n') * 2, static_cast<long>(noise.size()));
  for (std::size_t length : {std::size_t{3} << 20, (std::size_t{3} << 20) + 1}) {
    dir.write("zeros.abs", zeros(length));
    result = runIn(dir, TAPELIST_PATH, {}, "zeros.abs\nzeros.lst\n");
    EXPECT_EQ(result.out,
              "PT/ABS File: zeros.abs\r\nDump File: zeros.lst\r\nWorking...\r\nUnexpected end\r\n");
    EXPECT_EQ(dir.read("zeros.lst"), "");
  }
}

TEST(BadInput, TapejoinOnRandomBytesZerosAndDevices) {
  TempDir dir;
  const std::string noise = randomBytes(4 << 20, 3);
  dir.write("noise.abs", noise);
  dir.write("zeros.abs", zeros(3 << 20));
  dir.write("a.abs", exampleRecord());
  RunResult result = runIn(dir, TAPEJOIN_PATH, {}, "out.abs\nn\nnoise.abs\nzeros.abs\na.abs\n\n");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 2);  // the noise ends inside a record
  EXPECT_NE(result.out.find("Input file # 2 : zeros.abs\r\nNo records in this input\r\n"),
            std::string::npos);
  EXPECT_NE(result.out.find("Writing trailer zeros and finishing...\r\n"), std::string::npos);
  std::string joined = dir.read("out.abs");
  // With fewer than 20 bytes the unsigned subtractions below would wrap around.
  ASSERT_GE(joined.size(), 20u);
  EXPECT_EQ(joined.substr(joined.size() - 20), zeros(20));
  // The trailer is cut off first because wholeRecords refuses a zero count. The noise's last
  // record passes although its input ended inside it, since tapejoin completes it with zero bytes.
  EXPECT_TRUE(wholeRecords(joined.substr(0, joined.size() - 20)));
  // The last 32 bytes are the 12 of a.abs, the last input, and the 20 of the trailer.
  EXPECT_EQ(joined.substr(joined.size() - 32, 12), exampleRecord());
  EXPECT_TRUE(dir.read("noise.abs") == noise);

  result = runIn(dir, TAPEJOIN_PATH, {}, "/dev/null\ny\na.abs\n\n");
  EXPECT_NE(result.out.find("Writing trailer zeros and finishing...\r\n"), std::string::npos);
  EXPECT_EQ(result.out.find("error"), std::string::npos);
  result = runIn(dir, TAPEJOIN_PATH, {}, "/dev/null\ny\n/dev/null\n\n");  // the output itself
  EXPECT_NE(result.out.find("Can't read input file"), std::string::npos);

  // A reply longer than 255 bytes names no file, not even the one its first 255 bytes name.
  dir.write(std::string(255, 'o'), "keep");
  result = runIn(dir, TAPEJOIN_PATH, {}, std::string(300, 'o') + "\nn\n\n");
  EXPECT_NE(result.out.find("Can't open output file"), std::string::npos);
  EXPECT_EQ(dir.read(std::string(255, 'o')), "keep");
  result = runIn(dir, TAPEJOIN_PATH, {}, "out.abs\nn\n" + std::string(300, 'a') + "\n\n");
  EXPECT_NE(result.out.find("Can't read input file"), std::string::npos);
}

}  // namespace
