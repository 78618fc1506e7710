// Outputs written beside their target and put in its place only when complete.
#include "tapecore/replacement.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "tapecore/buffered_file.h"
#include "tests/support/temp_dir.h"

namespace {

using tapecore::OutputFile;
using testing_support::TempDir;

mode_t modeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

bool writeAndClose(const std::string& path, const std::string& text) {
  OutputFile out;
  if (out.open(path)) return false;
  out.write(text.data(), text.size());
  return !out.close();
}

TEST(Replacement, TheTargetKeepsItsContentUntilTheOutputIsClosed) {
  TempDir dir;
  dir.write("out", "precious");
  {
    OutputFile out;
    ASSERT_FALSE(out.open(dir / "out"));
    out.write("new", 3);
    ASSERT_FALSE(out.flush());
    EXPECT_EQ(dir.read("out"), "precious");
    EXPECT_FALSE(out.identity().sameFileAs(out.targetIdentity()));  // written elsewhere
    ASSERT_FALSE(out.close());
  }
  EXPECT_EQ(dir.read("out"), "new");
  EXPECT_EQ(dir.entries(), "out\n");
}

TEST(Replacement, AFailedOrAbandonedOutputLeavesTheTargetAndNoTemporary) {
  TempDir dir;
  dir.write("out", "precious");
  {
    OutputFile out;
    ASSERT_FALSE(out.open(dir / "out"));
    out.write("half", 4);
    EXPECT_FALSE(out.closeAfterFailure());
  }
  {
    OutputFile out;  // never closed at all
    ASSERT_FALSE(out.open(dir / "out"));
    ASSERT_FALSE(out.open(dir / "new"));
    out.write("half", 4);
  }
  EXPECT_EQ(dir.read("out"), "precious");
  EXPECT_EQ(dir.entries(), "out\n");
}

// What a signal handler calls: the temporary files of unfinished outputs go, nothing else.
TEST(Replacement, UnfinishedOutputsCanBeRemovedFromASignalHandler) {
  TempDir dir;
  dir.write("out", "precious");
  OutputFile out;
  ASSERT_FALSE(out.open(dir / "out"));
  OutputFile other;
  ASSERT_FALSE(other.open(dir / "other"));
  std::string entries = dir.entries();
  EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), 3) << entries;  // two temporaries
  tapecore::removeUnfinishedOutputs();
  EXPECT_EQ(dir.entries(), "out\n");
  out.closeAfterFailure();
  other.closeAfterFailure();
}

TEST(Replacement, PermissionBitsOfTheTargetOrOfANewFile) {
  TempDir dir;
  dir.write("old", "x");
  ASSERT_EQ(chmod((dir / "old").c_str(), 0604), 0);
  mode_t previous = umask(027);
  bool written = writeAndClose(dir / "old", "a") && writeAndClose(dir / "new", "b");
  umask(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(modeOf(dir / "old"), 0604u);
  EXPECT_EQ(modeOf(dir / "new"), 0640u);  // 0666 less the umask, not a temporary file's 0600
}

// A link is followed to the file it names, which is replaced; a file with other names is written
// in place, so that every name sees the new content.
TEST(Replacement, LinksKeepWorking) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
  dir.write("sub/real", "old");
  ASSERT_EQ(symlink("sub/real", (dir / "soft").c_str()), 0);
  ASSERT_EQ(symlink("soft", (dir / "softer").c_str()), 0);
  ASSERT_EQ(symlink("sub/missing", (dir / "dangling").c_str()), 0);
  ASSERT_TRUE(writeAndClose(dir / "softer", "via links"));
  EXPECT_EQ(dir.read("sub/real"), "via links");
  struct stat info {};
  ASSERT_EQ(lstat((dir / "softer").c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  ASSERT_TRUE(writeAndClose(dir / "dangling", "new"));
  EXPECT_EQ(dir.read("sub/missing"), "new");

  dir.write("one", "old");
  ASSERT_EQ(link((dir / "one").c_str(), (dir / "two").c_str()), 0);
  {
    OutputFile out;
    ASSERT_FALSE(out.open(dir / "one"));
    out.write("both", 4);
    ASSERT_FALSE(out.flush());
    EXPECT_EQ(dir.read("two"), "old");  // untouched until the output is complete
    ASSERT_FALSE(out.close());
  }
  EXPECT_EQ(dir.read("two"), "both");
  EXPECT_EQ(dir.read("one"), "both");
  EXPECT_EQ(dir.entries(), "dangling\none\nsoft\nsofter\nsub\ntwo\n");
}

// /proc's links name files the kernel finds by other means: an anonymous file, a pipe. They are
// written where they are; a temporary file is never made in some directory the link names.
TEST(Replacement, ProcessLinksAreWrittenInPlace) {
  int memory = memfd_create("tape", MFD_CLOEXEC);
  ASSERT_GE(memory, 0);
  ASSERT_TRUE(writeAndClose("/proc/self/fd/" + std::to_string(memory), "in memory"));
  char back[16] = {};
  EXPECT_EQ(pread(memory, back, sizeof back, 0), 9);
  EXPECT_STREQ(back, "in memory");
  close(memory);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_TRUE(writeAndClose("/proc/self/fd/" + std::to_string(ends[1]), "piped"));
  EXPECT_EQ(read(ends[0], back, sizeof back), 5);
  close(ends[0]);
  close(ends[1]);
}

TEST(Replacement, ALongNameStillGetsATemporaryBesideIt) {
  TempDir dir;
  const std::string name(255, 'n');
  ASSERT_TRUE(writeAndClose(dir / name, "long"));
  EXPECT_EQ(dir.read(name), "long");
}

}  // namespace
