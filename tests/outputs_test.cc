// What an output file is after a run, under the faults a user or another user can bring about:
// a full disk, other links, other owners, a directory the user may not write, a file mounted on
// its name, a second run into the same file and a signal in the middle of the final copy. The
// result is always what writing the file in place would have left, and its earlier bytes stay
// until the new ones are complete.
//
// Some of these need root (to act as other users, to mount a small file system in a mount
// namespace of their own) or strace (to hold a system call still while the test acts); without
// them they are skipped with the reason shown. Their probes run only system tools, never the
// programs under test.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapejoin = TAPEJOIN_PATH;
const std::string kTapelist = TAPELIST_PATH;

// Runs `script` through the shell in `dir`, with "$1" the path of tapejoin and "$2" tapelist's.
RunResult shell(const TempDir& dir, const std::string& script) {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram("/bin/sh", {"-c", script, "sh", kTapejoin, kTapelist}, "", options);
}

bool succeeds(const std::string& script) {
  return runProgram("/bin/sh", {"-c", script}, "").exitCode == 0;
}

std::string records(int n) {
  std::string tape;
  for (int i = 0; i < n; ++i)
    tape += record(static_cast<std::uint16_t>(i), {static_cast<std::uint16_t>(i), 1, 2});
  return tape;
}

// What tapejoin writes for `image` into a plain new file: the result every other case must match.
std::string joined(const TempDir& dir, const std::string& image) {
  RunResult result = shell(dir, "\"$1\" -o .reference " + image + " && cat .reference");
  shell(dir, "rm -f .reference");
  return result.out;
}

// Compares whole files without printing megabytes when they differ.
testing::AssertionResult sameBytes(const std::string& got, const std::string& expected) {
  if (got == expected) return testing::AssertionSuccess();
  std::size_t at =
      std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
  return testing::AssertionFailure() << got.size() << " bytes where " << expected.size()
                                     << " were expected, differing from byte " << at;
}

struct stat statOf(const std::string& path) {
  struct stat info {};
  lstat(path.c_str(), &info);
  return info;
}

// Starts `args` in `dir` with standard input, output and error on /dev/null; returns its pid.
pid_t start(const TempDir& dir, const std::vector<std::string>& args) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || chdir(dir.path().c_str()) != 0) _exit(126);
    for (int fd = 0; fd <= 2; ++fd)
      dup2(null, fd);
    execProgram(args.front(), {args.begin() + 1, args.end()});
  }
  return pid;
}

int waitStatus(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Waits until another process holds an exclusive lock on `path`, or `seconds` pass.
bool waitUntilLocked(const std::string& path, int seconds) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  bool locked = false;
  while (!locked && std::chrono::steady_clock::now() < deadline) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      flock(fd, LOCK_UN);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else {
      locked = errno == EWOULDBLOCK;
    }
  }
  close(fd);
  return locked;
}

// tapejoin under strace, which holds `call` for `micros` at its start or its end, as `when` is
// "enter" or "exit". The shell finds strace and becomes it, and strace -D leaves the pid to
// tapejoin itself. A sanitized build's leak check cannot run under a tracer and would abort the
// run at its end, so it is left out there.
std::vector<std::string> heldAt(const std::string& call, const std::string& when, int micros,
                                const std::vector<std::string>& joinArgs) {
  // On 32-bit architectures the calls with 64-bit offsets have names of their own (ftruncate64,
  // sendfile64); "?" lets strace pass over a name the machine does not have.
  std::string inject = "inject=" + call + ",?" + call + "64:delay_" + when + "=" +
                       std::to_string(micros) + ":when=1";
  std::vector<std::string> args = {
      "/bin/sh",
      "-c",
      "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec \"$0\" \"$@\"",
      "strace",
      "-D",
      "-o",
      "/dev/null",
      "-e",
      inject,
      kTapejoin};
  args.insert(args.end(), joinArgs.begin(), joinArgs.end());
  return args;
}

const char* const kNeedsMountNamespace =
    "needs root and a mount namespace of its own (unshare -m), for a small file system";

bool canMount() {
  return geteuid() == 0 && succeeds("unshare -m true");
}

const char* const kNeedsStrace = "needs strace that may trace a child here";

bool canTrace() {
  return succeeds("strace -o /dev/null -e inject=getpid:delay_enter=1 true");
}

// A 64 KiB file system holds the old output (20 KB, with a second link), the complete new one
// (40 KB), but not both and the new bytes in the target as well: the copy fails before the
// target changes, and both names keep the old bytes.
TEST(Outputs, AFullDiskLeavesALinkedTargetWhole) {
  if (!canMount()) GTEST_SKIP() << kNeedsMountNamespace;
  TempDir dir;
  dir.write("old.abs", records(1600));
  dir.write("new.abs", records(3300));
  const std::string old = joined(dir, "old.abs");
  dir.write("old.out", old);
  RunResult run = shell(dir,
                        "set -e; mkdir fs; unshare -m sh -ec '"
                        "mount -t tmpfs -o size=64k tmpfs fs; cp old.out fs/out.abs; "
                        "ln fs/out.abs fs/other.abs; "
                        "if \"$0\" -o fs/out.abs new.abs 2>err; then echo 0 >status; "
                        "else echo $? >status; fi; "
                        "cp fs/out.abs fs/other.abs .; ls -A fs >entries' \"$1\"");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  ASSERT_GT(old.size(), 19000u);
  EXPECT_EQ(dir.read("status"), "1\n");
  EXPECT_EQ(dir.read("err"), "tapejoin: fs/out.abs: No space left on device\n");
  EXPECT_TRUE(sameBytes(dir.read("out.abs"), old));
  EXPECT_TRUE(sameBytes(dir.read("other.abs"), old));
  EXPECT_EQ(dir.read("entries"), "other.abs\nout.abs\n");
}

// A file mounted on the output's name cannot be renamed over; it is written through.
TEST(Outputs, AFileMountedOnItsNameIsWrittenThrough) {
  if (!canMount()) GTEST_SKIP() << kNeedsMountNamespace;
  TempDir dir;
  dir.write("t.abs", records(10));
  dir.write("source.abs", "old");
  dir.write("out.abs", "");
  RunResult run = shell(dir,
                        "unshare -m sh -ec 'mount --bind source.abs out.abs; "
                        "\"$0\" -o out.abs t.abs; umount out.abs' \"$1\"");
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(sameBytes(dir.read("source.abs"), joined(dir, "t.abs")));
  EXPECT_EQ(dir.entries(), "out.abs\nsource.abs\nt.abs\n");
}

// A signal while the output is copied into a linked target waits until the target holds all of
// it and none of its longer earlier content; then it ends the run, which leaves no temporary.
TEST(Outputs, ASignalDuringTheCopyWaitsForTheWholeOutput) {
  if (!canTrace()) GTEST_SKIP() << kNeedsStrace;
  TempDir dir;
  dir.write("long.abs", records(4000));
  dir.write("short.abs", records(100));
  dir.write("out.abs", joined(dir, "long.abs"));
  ASSERT_EQ(link((dir / "out.abs").c_str(), (dir / "other.abs").c_str()), 0);
  pid_t pid = start(dir, heldAt("sendfile", "enter", 1500000, {"-o", "out.abs", "short.abs"}));
  ASSERT_TRUE(waitUntilLocked(dir / "other.abs", 20));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // into the held sendfile
  kill(pid, SIGTERM);
  int status = waitStatus(pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_TRUE(sameBytes(dir.read("other.abs"), joined(dir, "short.abs")));
  EXPECT_EQ(dir.entries(), "long.abs\nother.abs\nout.abs\nshort.abs\n");
}

// Two runs into one linked output, the second started while the first copies: the result is
// the complete output of one of them (the second's, which waits for the first).
TEST(Outputs, TwoRunsIntoOneLinkedOutputFollowEachOther) {
  if (!canTrace()) GTEST_SKIP() << kNeedsStrace;
  TempDir dir;
  dir.write("long.abs", records(4000));
  dir.write("short.abs", records(10));
  dir.write("out.abs", "old");
  ASSERT_EQ(link((dir / "out.abs").c_str(), (dir / "other.abs").c_str()), 0);
  pid_t first = start(dir, heldAt("ftruncate", "enter", 1500000, {"-o", "out.abs", "long.abs"}));
  ASSERT_TRUE(waitUntilLocked(dir / "other.abs", 20));
  RunResult second = shell(dir, "\"$1\" -o other.abs short.abs");
  int status = waitStatus(first);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(second.exitCode, 0) << second.err;
  EXPECT_TRUE(sameBytes(dir.read("out.abs"), joined(dir, "short.abs")));
  EXPECT_EQ(statOf(dir / "out.abs").st_nlink, 2u);
  EXPECT_EQ(dir.entries(), "long.abs\nother.abs\nout.abs\nshort.abs\n");
}

// What `cat > FILE` may do, an output may do, as an unprivileged user; and what the directory
// refuses is named as the directory's refusal.
TEST(Outputs, JobsThatAnInPlaceWriteCanDoAreDone) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as other users through setpriv";
  const std::string asUser = "setpriv --reuid=65534 --regid=65534 ";
  ASSERT_TRUE(succeeds(asUser + "--groups=100 true"));
  struct Job {
    const char* what;
    const char* setup;    // as root
    const char* groups;   // the user's other groups
    const char* command;  // as user 65534
    const char* result;   // the file the output goes to, in a directory of its own
    int status;
    const char* err;
    uid_t owner;
    gid_t group;
    bool sameFile;  // copied into, not renamed over
  };
  const Job jobs[] = {
      {"a file the user may write, in a directory the user may not",
       "mkdir locked && cp old.abs locked/out.abs && chown 65534 locked/out.abs && chmod 555 "
       "locked",
       "--clear-groups", "\"$1\" -o locked/out.abs t.abs", "locked/out.abs", 0, "", 65534, 0, true},
      {"another user's 0666 file in a sticky directory",
       "mkdir -m 1777 sticky && cp old.abs sticky/out.abs && chown 65533:65533 sticky/out.abs && "
       "chmod 666 sticky/out.abs",
       "--clear-groups", "\"$1\" -o sticky/out.abs t.abs", "sticky/out.abs", 0, "", 65533, 65533,
       true},
      {"a file of the user's group in a shared directory",
       "mkdir -m 775 shared && chgrp 100 shared && cp old.abs shared/out.abs && "
       "chown 65534:100 shared/out.abs && chmod 664 shared/out.abs",
       "--groups=100", "\"$1\" -o shared/out.abs t.abs", "shared/out.abs", 0, "", 65534, 100,
       false},
      {"a new output in a directory the user may not write", "mkdir -m 555 closed",
       "--clear-groups", "\"$1\" -o closed/new.abs t.abs", "closed/new.abs", 1,
       "tapejoin: closed: Permission denied\n", 0, 0, false},
      {"a new listing there", "mkdir -m 555 closed", "--clear-groups", "\"$2\" t.abs closed/t.lst",
       "closed/t.lst", 1, "tapelist: closed: Permission denied\n", 0, 0, false},
  };
  for (const Job& job : jobs) {
    TempDir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    dir.write("t.abs", records(20));
    dir.write("old.abs", "old");
    ASSERT_EQ(chmod((dir / "t.abs").c_str(), 0644), 0);
    ASSERT_EQ(mkdir((dir / "spare").c_str(), 0777), 0);
    ASSERT_EQ(chmod((dir / "spare").c_str(), 01777), 0);
    RunResult setup = shell(dir, job.setup);
    ASSERT_EQ(setup.exitCode, 0) << job.what << ": " << setup.err;
    const std::string result = job.result;
    const std::string directory = result.substr(0, result.find('/'));
    ino_t before = statOf(dir / result).st_ino;
    RunResult run = shell(dir, "TMPDIR=$PWD/spare " + asUser + job.groups + " sh -c '" +
                                   job.command + "' sh \"$1\" \"$2\"");
    EXPECT_EQ(run.exitCode, job.status) << job.what;
    EXPECT_EQ(run.err, job.err) << job.what;
    EXPECT_EQ(shell(dir, "ls -A spare").out, "") << job.what;
    EXPECT_EQ(shell(dir, "ls -A " + directory).out, job.status == 0 ? "out.abs\n" : "") << job.what;
    if (job.status != 0) continue;
    struct stat after = statOf(dir / result);
    EXPECT_TRUE(sameBytes(dir.read(result), joined(dir, "t.abs"))) << job.what;
    EXPECT_EQ(after.st_uid, job.owner) << job.what;
    EXPECT_EQ(after.st_gid, job.group) << job.what;
    EXPECT_EQ(after.st_ino == before, job.sameFile) << job.what;
  }
}

}  // namespace
