// Outputs written beside their target and put in its place only when complete.
#include "tapecore/replacement.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <string>
#include <type_traits>

#include "tapecore/buffered_file.h"
#include "tests/support/no_unnamed_files.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

using tapecore::OutputFile;
using testing_support::runProgram;
using testing_support::RunResult;
using testing_support::TempDir;

// A replacement stands for files of its own; a copy would remove or rename them twice.
static_assert(!std::is_copy_constructible_v<tapecore::Replacement> &&
              !std::is_copy_assignable_v<tapecore::Replacement>);

struct stat statOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info;
}

// Runs `script` through the shell in `dir`.
RunResult shell(const TempDir& dir, const std::string& script) {
  testing_support::RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram("/bin/sh", {"-c", script}, "", options);
}

bool installed(const char* tool) {
  return shell(TempDir(), std::string("command -v ") + tool).exitCode == 0;
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Runs `body` in a child process that sees a file system without unnamed files, where outputs
// fall back to named temporaries; a failure in the child fails the test.
template <typename Body>
void withoutUnnamedFiles(Body body) {
  std::fflush(stdout);
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!testing_support::refuseUnnamedFiles()) _exit(3);
    body();
    std::fflush(stdout);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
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
    EXPECT_EQ(dir.entries(), "out\n");  // into a file that no name reaches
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

// What a signal handler calls, where a file system has no unnamed files: the named temporaries
// of unfinished outputs go, nothing else, and there is no fixed number of outputs that it knows
// of.
TEST(Replacement, UnfinishedOutputsCanBeRemovedFromASignalHandler) {
  if (const char* why = testing_support::whyUnnamedFilesCannotBeRefused()) GTEST_SKIP() << why;
  TempDir dir;
  dir.write("out", "precious");
  withoutUnnamedFiles([&] {
    constexpr int kOutputs = 40;
    OutputFile outputs[kOutputs];
    ASSERT_FALSE(outputs[0].open(dir / "out"));
    for (int i = 1; i < kOutputs; ++i)
      ASSERT_FALSE(outputs[i].open(dir / ("new" + std::to_string(i)))) << i;
    std::string entries = dir.entries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), kOutputs + 1) << entries;
    ASSERT_FALSE(outputs[kOutputs / 2].close());  // finished, from the middle of the list
    outputs[kOutputs - 1].closeAfterFailure();    // abandoned, from its start
    tapecore::removeUnfinishedOutputs();
    EXPECT_EQ(dir.entries(), "new20\nout\n");
    for (OutputFile& output : outputs)
      output.closeAfterFailure();
  });
  EXPECT_EQ(dir.read("out"), "precious");
  EXPECT_EQ(dir.entries(), "new20\nout\n");
}

// Without unnamed files a named temporary is made, never opened again by its name, and the
// results are those of the unnamed file: a new file, a replaced one, a linked one.
TEST(Replacement, NamedTemporariesGiveTheSameResults) {
  if (const char* why = testing_support::whyUnnamedFilesCannotBeRefused()) GTEST_SKIP() << why;
  TempDir dir;
  dir.write("out", "old");
  dir.write("linked", "old");
  ASSERT_EQ(link((dir / "linked").c_str(), (dir / "other").c_str()), 0);
  mode_t mask = umask(027);
  withoutUnnamedFiles([&] {
    EXPECT_TRUE(writeAndClose(dir / "out", "new out"));
    EXPECT_TRUE(writeAndClose(dir / "linked", "new linked"));
    EXPECT_TRUE(writeAndClose(dir / "fresh", "new fresh"));
  });
  umask(mask);
  EXPECT_EQ(dir.read("out"), "new out");
  EXPECT_EQ(dir.read("other"), "new linked");
  EXPECT_EQ(dir.read("fresh"), "new fresh");
  EXPECT_EQ(modeOf(dir / "fresh"), 0640u);
  EXPECT_EQ(dir.entries(), "fresh\nlinked\nother\nout\n");
}

// What the owner changes while the output is written is what the result has: the identity is
// taken when the output is put in place, not when it was begun.
TEST(Replacement, WhatTheOwnerChangesDuringTheRunIsKept) {
  TempDir dir;
  dir.write("out", "old");
  ASSERT_EQ(chmod((dir / "out").c_str(), 0644), 0);
  {
    OutputFile out;
    ASSERT_FALSE(out.open(dir / "out"));
    out.write("moded", 5);
    ASSERT_EQ(chmod((dir / "out").c_str(), 0600), 0);
    if (geteuid() == 0) {
      ASSERT_EQ(chown((dir / "out").c_str(), 65534, 100), 0);
    }
    ASSERT_FALSE(out.close());
  }
  EXPECT_EQ(dir.read("out"), "moded");
  EXPECT_EQ(modeOf(dir / "out"), 0600u);
  if (geteuid() == 0) {
    EXPECT_EQ(statOf(dir / "out").st_uid, 65534u);
    EXPECT_EQ(statOf(dir / "out").st_gid, 100u);
  }
  {
    OutputFile out;
    ASSERT_FALSE(out.open(dir / "out"));
    out.write("linked", 6);
    ASSERT_EQ(link((dir / "out").c_str(), (dir / "link").c_str()), 0);  // a link made meanwhile
    ASSERT_FALSE(out.close());
  }
  EXPECT_EQ(dir.read("link"), "linked");
  EXPECT_EQ(statOf(dir / "out").st_nlink, 2u);
  EXPECT_EQ(statOf(dir / "out").st_ino, statOf(dir / "link").st_ino);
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
  ASSERT_TRUE(writeAndClose(dir / "two", "b"));  // shorter: no tail of the earlier bytes
  EXPECT_EQ(dir.read("one"), "b");
  EXPECT_EQ(statOf(dir / "one").st_nlink, 2u);
  EXPECT_EQ(dir.entries(), "dangling\none\nsoft\nsofter\nsub\ntwo\n");
}

// /proc's links name files the kernel finds by other means: an anonymous file, a pipe. A file
// is copied into at the end, its earlier tail cut; a pipe is written as the output goes. No file
// is ever made in some directory the link seems to name.
TEST(Replacement, ProcessLinksAreWrittenThrough) {
  int memory = memfd_create("tape", MFD_CLOEXEC);
  ASSERT_GE(memory, 0);
  const std::string earlier = "earlier and longer content";
  ASSERT_EQ(write(memory, earlier.data(), earlier.size()), static_cast<ssize_t>(earlier.size()));
  {
    OutputFile out;
    ASSERT_FALSE(out.open("/proc/self/fd/" + std::to_string(memory)));
    out.write("in memory", 9);
    ASSERT_FALSE(out.flush());
    char during[64] = {};
    EXPECT_EQ(pread(memory, during, sizeof during, 0), static_cast<ssize_t>(earlier.size()));
    ASSERT_FALSE(out.close());
  }
  char back[64] = {};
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

TEST(Replacement, AnotherUsersFileKeepsItsOwnerGroupAndMode) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to write files that other users own";
  struct Case {
    uid_t owner;
    gid_t group;
    mode_t mode;
  };
  const Case cases[] = {
      {65534, 65534, 04755},  // set-user-ID: fchown would clear it, so the mode comes after
      {65534, 100, 02775},
      {0, 100, 0640},
      {65533, 65533, 01600},
  };
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("out", "old");
    ASSERT_EQ(chown((dir / "out").c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod((dir / "out").c_str(), c.mode), 0);
    ASSERT_TRUE(writeAndClose(dir / "out", "new"));
    struct stat info = statOf(dir / "out");
    EXPECT_EQ(info.st_uid, c.owner) << std::oct << c.mode;
    EXPECT_EQ(info.st_gid, c.group) << std::oct << c.mode;
    EXPECT_EQ(info.st_mode & 07777, c.mode) << std::oct << c.mode;
    EXPECT_EQ(dir.read("out"), "new");
    EXPECT_EQ(dir.entries(), "out\n");
  }
}

// The ACL is an extended attribute among the others; every one of them stays, and nothing the
// temporary file got from the directory is added.
TEST(Replacement, TheAclAndTheExtendedAttributesAreKept) {
  if (!installed("setfacl") || !installed("setfattr"))
    GTEST_SKIP() << "setfacl and setfattr (Debian packages acl and attr) are not installed";
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
  dir.write("sub/out", "old");
  dir.write("sub/plain", "old");
  RunResult set = shell(dir,
                        "setfacl -m u:65534:rw,g:100:r sub/out && setfattr -n user.origin -v tape "
                        "sub/out && chmod 640 sub/out && setfacl -d -m u:65534:rwx sub");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  const std::string dump = "cd sub && getfacl -cn out plain && getfattr -d -m - out plain";
  const std::string before = shell(dir, dump).out;
  ASSERT_NE(before.find("user:65534:rw-"), std::string::npos) << before;
  ASSERT_NE(before.find("user.origin=\"tape\""), std::string::npos) << before;
  ASSERT_TRUE(writeAndClose(dir / "sub/out", "new"));
  ASSERT_TRUE(writeAndClose(dir / "sub/plain", "new"));
  EXPECT_EQ(shell(dir, dump).out, before);
  EXPECT_EQ(dir.read("sub/out"), "new");
  EXPECT_EQ(shell(dir, "ls -A sub").out, "out\nplain\n");
}

// A new file under a default ACL gets the mode and ACL that `: > file` gives one.
TEST(Replacement, ANewFileIsMadeAsAShellRedirectionMakesIt) {
  if (!installed("setfacl")) GTEST_SKIP() << "setfacl (Debian package acl) is not installed";
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
  RunResult set = shell(dir, "setfacl -d -m u::rw,g::rwx,o::r,u:65534:rwx sub");
  ASSERT_EQ(set.exitCode, 0) << set.err;
  for (mode_t mask : {022, 027, 077}) {
    mode_t previous = umask(mask);
    RunResult made = shell(dir, "rm -f sub/ref sub/new && : > sub/ref");
    bool written = writeAndClose(dir / "sub/new", "new");
    umask(previous);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    ASSERT_TRUE(written);
    RunResult ref = shell(dir, "getfacl -cn sub/ref");
    EXPECT_NE(ref.out.find("user:65534:"), std::string::npos) << ref.out;
    EXPECT_EQ(shell(dir, "getfacl -cn sub/new").out, ref.out) << std::oct << mask;
    EXPECT_EQ(statOf(dir / "sub/new").st_mode, statOf(dir / "sub/ref").st_mode) << std::oct << mask;
  }
}

// Whoever may write the directory swaps the target for a symbolic link, or for another file,
// during the run: the name no longer names the file held since the start, so nothing is
// replaced, copied or cut, and the failure says why.
TEST(Replacement, ATargetSwappedDuringTheRunIsNotReplaced) {
  for (bool linked : {false, true}) {
    for (bool toLink : {false, true}) {
      TempDir dir;
      dir.write("secret", "secret");
      dir.write("out", "old");
      if (linked) {
        ASSERT_EQ(link((dir / "out").c_str(), (dir / "other").c_str()), 0);
      }
      OutputFile out;
      ASSERT_FALSE(out.open(dir / "out"));
      out.write("new", 3);
      if (toLink) {
        ASSERT_EQ(symlink("secret", (dir / "swap").c_str()), 0);
      } else {
        dir.write("swap", "theirs");
      }
      ASSERT_EQ(rename((dir / "swap").c_str(), (dir / "out").c_str()), 0);
      EXPECT_EQ(out.close(), tapecore::targetChangedError()) << linked << toLink;
      EXPECT_EQ(dir.read("secret"), "secret") << linked << toLink;
      EXPECT_EQ(dir.read("out"), toLink ? "secret" : "theirs") << linked << toLink;
      if (linked) {
        EXPECT_EQ(dir.read("other"), "old");
      }
      EXPECT_EQ(dir.entries(), linked ? "other\nout\nsecret\n" : "out\nsecret\n");
    }
  }
  EXPECT_EQ(tapecore::targetChangedError().message(),
            "changed by another program during the run; not replaced");
}

// A name taken by another program while a new output was written is left to it.
TEST(Replacement, ANewNameTakenDuringTheRunIsLeftAlone) {
  TempDir dir;
  OutputFile out;
  ASSERT_FALSE(out.open(dir / "out"));
  out.write("new", 3);
  dir.write("out", "theirs");
  EXPECT_EQ(out.close(), tapecore::targetChangedError());
  EXPECT_EQ(dir.read("out"), "theirs");
  EXPECT_EQ(dir.entries(), "out\n");
}

// Names are made and removed relative to the directory itself, wherever it is by then.
TEST(Replacement, ADirectoryRenamedDuringTheRunKeepsNoTemporary) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
  dir.write("sub/out", "old");
  {
    OutputFile out, dropped, unfinished;
    ASSERT_FALSE(out.open(dir / "sub/out"));
    ASSERT_FALSE(dropped.open(dir / "sub/dropped"));
    ASSERT_FALSE(unfinished.open(dir / "sub/unfinished"));
    out.write("new", 3);
    ASSERT_EQ(rename((dir / "sub").c_str(), (dir / "moved").c_str()), 0);
    ASSERT_FALSE(out.close());
    dropped.closeAfterFailure();
    ASSERT_EQ(rename((dir / "moved").c_str(), (dir / "again").c_str()), 0);
    tapecore::removeUnfinishedOutputs();
    EXPECT_EQ(shell(dir, "ls -A again").out, "out\n");
  }
  EXPECT_EQ(dir.read("again/out"), "new");
  EXPECT_EQ(dir.entries(), "again\n");
}

}  // namespace
