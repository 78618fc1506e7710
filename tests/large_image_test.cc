// Tape images and outputs beyond 4 GiB, made sparse so that they cost no disk: byte offsets,
// file sizes and the stat of a target all need 64 bits, also where long and off_t would be 32.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/support/process.h"
#include "tests/support/pty_session.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapeshow = TAPESHOW_PATH;
const std::string kTapelist = TAPELIST_PATH;
const std::string kTapejoin = TAPEJOIN_PATH;
const std::string kExampleLines = "001000  000001  \r\n001001  000002  \r\n001002  000003  \r\n";

constexpr std::int64_t kPast4GiB = (std::int64_t{1} << 32) + 100;

// A file of `size` zero bytes, holes all of it, then `tail`. The 64-bit calls make the file as
// large whatever the test itself was built with.
void writeSparse(const TempDir& dir, const std::string& name, std::int64_t size,
                 const std::string& tail) {
  int fd = open((dir / name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_LARGEFILE, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(ftruncate64(fd, size), 0);
  ASSERT_EQ(pwrite64(fd, tail.data(), tail.size(), size), static_cast<ssize_t>(tail.size()));
  struct stat64 status {};
  ASSERT_EQ(fstat64(fd, &status), 0);
  EXPECT_EQ(status.st_size, size + static_cast<std::int64_t>(tail.size()));
  close(fd);
}

// A leader of more than 4 GiB, then the worked example record and a trailer: the record starts
// past 4 GiB. Each tool reads it as it reads the same record after a short leader.
TEST(LargeImage, ARecordPast4GiBIsReadByEveryTool) {
  TempDir dir;
  const std::string tail = exampleRecord() + zeros(20);
  ASSERT_NO_FATAL_FAILURE(writeSparse(dir, "big.abs", kPast4GiB, tail));
  dir.write("small.abs", zeros(100) + tail);
  RunOptions options;
  options.workingDirectory = dir.path();
  options.timeoutSeconds = 120;

  RunResult shown = runProgram(kTapeshow, {"big.abs"}, "", options);
  EXPECT_EQ(shown.exitCode, 0) << shown.out;
  EXPECT_EQ(shown.out, runProgram(kTapeshow, {"small.abs"}, "", options).out);

  RunResult checked = runProgram(kTapelist, {"--check", "big.abs"}, "", options);
  EXPECT_EQ(checked.exitCode, 0) << checked.err;
  EXPECT_EQ(checked.err, "");

  // An existing output of more than 4 GiB is replaced like any other.
  ASSERT_NO_FATAL_FAILURE(writeSparse(dir, "out.abs", kPast4GiB, "x"));
  RunResult joined =
      runProgram(kTapejoin, {"--no-leader", "-o", "out.abs", "big.abs"}, "", options);
  EXPECT_EQ(joined.exitCode, 0) << joined.err;
  EXPECT_EQ(dir.read("out.abs"), exampleRecord() + zeros(20));
}

// Offsets past 4 GiB are told as they are: here where a run of five zeros ends the reading of
// tapejoin and tapelist, 12 bytes after the record that starts past 4 GiB.
TEST(LargeImage, AnOffsetPast4GiBIsToldWhole) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(writeSparse(dir, "big.abs", kPast4GiB,
                                      exampleRecord() + zeros(5) + exampleRecord() + zeros(20)));
  RunOptions options;
  options.workingDirectory = dir.path();
  options.timeoutSeconds = 120;
  RunResult mapped = runProgram(TAPEMAP_PATH, {"big.abs"}, "", options);
  EXPECT_EQ(mapped.exitCode, 0) << mapped.err;
  EXPECT_NE(mapped.out.find("zero run: 5 bytes at offset " + std::to_string(kPast4GiB + 12) + " "),
            std::string::npos)
      << mapped.out;
}

// Tab completion lists a directory that holds such an image, and the dialogue reads it.
TEST(LargeImage, TheDialogueCompletesAndListsAnImagePast4GiB) {
  TempDir dir;
  ASSERT_NO_FATAL_FAILURE(writeSparse(dir, "big.abs", kPast4GiB, exampleRecord() + zeros(20)));
  // An old listing of text: one with a hole holds zero bytes, as a tape image does, and is
  // never replaced by a listing.
  dir.write("big.lst", "old listing\r\n");
  PtySession session(kTapelist, {}, dir.path());
  ASSERT_TRUE(session.waitFor("PT/ABS File: "));
  session.type("bi\t");
  ASSERT_TRUE(session.waitUntil([&](const std::string&) {
    return session.screen() == "PT/ABS File: big.\n";
  })) << session.screen();
  session.type("a\t\r");
  ASSERT_TRUE(session.waitFor("Dump File: "));
  session.type("big.l\t\r");
  ASSERT_TRUE(session.waitFor("Working...")) << session.screen();
  ASSERT_TRUE(session.waitExit(120));
  EXPECT_EQ(session.exitCode(), 0) << session.screen();
  EXPECT_EQ(dir.read("big.lst"), kExampleLines);
}

}  // namespace
