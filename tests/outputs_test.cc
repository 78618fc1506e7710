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
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/no_unnamed_files.h"
#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapejoin = TAPEJOIN_PATH;
const std::string kTapelist = TAPELIST_PATH;
const std::string kWithoutUnnamedFiles = WITHOUT_UNNAMED_FILES_PATH;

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

// tapejoin under strace, held for `micros` at the first of `calls` (a comma list, "?" before
// the names a machine may lack) that concerns `path`, at its start or end as `when` says;
// `prefix` comes between strace and tapejoin (another program that then runs tapejoin). A
// relative `path` also matches a call that names it relative to a directory descriptor.
std::vector<std::string> heldOn(const std::string& path, const std::string& calls,
                                const std::string& when, int micros,
                                const std::vector<std::string>& joinArgs,
                                const std::vector<std::string>& prefix = {}) {
  std::string inject =
      "inject=" + calls + ":delay_" + when + "=" + std::to_string(micros) + ":when=1";
  std::vector<std::string> args = {
      "/bin/sh",
      "-c",
      "ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 exec \"$0\" \"$@\"",
      "strace",
      "-f",
      "-D",
      "-o",
      "/dev/null",
      "-P",
      path,
      "-e",
      inject};
  args.insert(args.end(), prefix.begin(), prefix.end());
  args.push_back(kTapejoin);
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

// The name is swapped between being resolved and being opened, for a link to another file or
// for another file renamed over it, in a run that then fails (its second input is missing). The
// name is resolved again; nothing is cut, and what the name reaches keeps its bytes.
TEST(Outputs, ANameSwappedBeforeItIsOpenedIsResolvedAgain) {
  if (!canTrace()) GTEST_SKIP() << kNeedsStrace;
  for (const char* swap :
       {"ln -s victim swap && mv swap out.abs", "cp victim swap && mv swap out.abs"}) {
    TempDir dir;
    dir.write("t.abs", records(20));
    dir.write("victim", "the victim's bytes");
    dir.write("out.abs", "old");
    pid_t pid = start(dir, heldOn("out.abs", "?newfstatat,?statx,?fstatat64", "exit", 1000000,
                                  {"-o", "out.abs", "t.abs", "missing.abs"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the held stat
    ASSERT_EQ(shell(dir, swap).exitCode, 0) << swap;
    int status = waitStatus(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << swap << ": " << status;
    EXPECT_EQ(dir.read("victim"), "the victim's bytes") << swap;
    EXPECT_EQ(dir.read("out.abs"), "the victim's bytes") << swap;
    EXPECT_EQ(dir.entries(), "out.abs\nt.abs\nvictim\n") << swap;
  }
}

// Held just before the rename, the target is moved away to a name its directory's owner keeps
// and a directory put in its place, and the new file's name (there is one by then) is made a
// link to a file only the runner may read. The rename fails, and the run with it: no byte of
// that file reaches any file, and the target keeps its bytes.
TEST(Outputs, ARenameRefusedForATargetThatChangedCopiesNothing) {
  if (!canTrace()) GTEST_SKIP() << kNeedsStrace;
  for (bool unnamed : {true, false}) {
    const char* why = whyUnnamedFilesCannotBeRefused();
    if (!unnamed && why) {
      std::cout << "not tried without unnamed files: " << why << "\n";
      continue;
    }
    TempDir dir;
    dir.write("t.abs", records(20));
    dir.write("secret", "only root reads this");
    ASSERT_EQ(chmod((dir / "secret").c_str(), 0600), 0);
    dir.write("out.abs", "old");
    std::vector<std::string> prefix;
    if (!unnamed) prefix.push_back(kWithoutUnnamedFiles);
    pid_t pid = start(dir, heldOn("out.abs", "renameat,?renameat2", "enter", 1000000,
                                  {"-o", "out.abs", "t.abs"}, prefix));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the held rename
    RunResult swap = shell(dir,
                           "set -e; mv out.abs keep; mkdir out.abs; for name in .out.abs.*; do "
                           "rm \"$name\"; ln -s secret \"$name\"; done");
    ASSERT_EQ(swap.exitCode, 0) << swap.err;
    int status = waitStatus(pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << unnamed << ": " << status;
    EXPECT_EQ(dir.read("keep"), "old") << unnamed;
    EXPECT_EQ(dir.read("secret"), "only root reads this") << unnamed;
    EXPECT_EQ(dir.entries(), "keep\nout.abs\nsecret\nt.abs\n") << unnamed;
  }
}

// The failure names its cause, and the next run, with nobody else at work, replaces the target.
TEST(Outputs, AnOutputChangedDuringTheRunSaysSo) {
  if (!canTrace()) GTEST_SKIP() << kNeedsStrace;
  TempDir dir;
  dir.write("t.abs", records(20));
  dir.write("out.abs", "old");
  dir.write("theirs", "theirs");
  std::string held;
  for (const std::string& arg :
       heldOn(dir / "t.abs", "read", "enter", 800000, {"-o", "out.abs", "t.abs"}))
    held += "'" + arg + "' ";
  RunResult run =
      shell(dir, "(" + held + "2>err; echo $? >status) & sleep 0.3; mv theirs out.abs; wait");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(dir.read("status"), "1\n");
  EXPECT_EQ(dir.read("err"),
            "tapejoin: out.abs: changed by another program during the run; not replaced\n");
  EXPECT_EQ(dir.read("out.abs"), "theirs");
  EXPECT_EQ(shell(dir, "\"$1\" -o out.abs t.abs").exitCode, 0);
  EXPECT_TRUE(sameBytes(dir.read("out.abs"), joined(dir, "t.abs")));
  EXPECT_EQ(dir.entries(), "err\nout.abs\nstatus\nt.abs\n");
}

// Eight runs at once into one output, again and again, with two that fail after opening it and a
// reader looking at the target all the while: every run succeeds or fails by its own cause, and
// the target is at every moment one run's whole output.
TEST(Outputs, RunsIntoOneOutputFollowEachOther) {
  constexpr int kRuns = 8;
  constexpr int kRounds = 30;
  for (bool linked : {false, true}) {
    TempDir dir;
    std::vector<std::string> outputs;
    for (int i = 0; i < kRuns; ++i) {
      dir.write("in" + std::to_string(i) + ".abs", records(50 + 40 * i));
      outputs.push_back(joined(dir, "in" + std::to_string(i) + ".abs"));
    }
    dir.write("out.abs", outputs[0]);
    if (linked) {
      ASSERT_EQ(link((dir / "out.abs").c_str(), (dir / "other.abs").c_str()), 0);
    }
    int failures = 0, partial = 0;
    for (int round = 0; round < kRounds; ++round) {
      std::vector<pid_t> pids, failing;
      for (int i = 0; i < kRuns; ++i)
        pids.push_back(start(dir, {kTapejoin, "-o", "out.abs", "in" + std::to_string(i) + ".abs"}));
      for (int i = 0; i < 2; ++i)  // runs that fail after opening the output
        failing.push_back(start(dir, {kTapejoin, "-o", "out.abs", "in1.abs", "missing.abs"}));
      for (int look = 0; look < 20; ++look) {
        int fd = open((dir / "out.abs").c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        flock(fd, LOCK_SH);  // a reader that honours the lock of a copy under way
        std::string seen = dir.read("out.abs");
        close(fd);
        partial += std::find(outputs.begin(), outputs.end(), seen) == outputs.end();
      }
      for (pid_t pid : pids) {
        int status = waitStatus(pid);
        failures += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
      }
      for (pid_t pid : failing) {
        int status = waitStatus(pid);
        failures += !WIFEXITED(status) || WEXITSTATUS(status) != 1;
      }
    }
    EXPECT_EQ(failures, 0) << linked;
    EXPECT_EQ(partial, 0) << linked;
    EXPECT_EQ(statOf(dir / "out.abs").st_nlink, linked ? 2u : 1u);
    std::string last = dir.read("out.abs");
    EXPECT_NE(std::find(outputs.begin(), outputs.end(), last), outputs.end());
  }
}

// A run killed by SIGKILL while it writes a large output (its input is a FIFO that the test
// feeds) leaves no name behind, beside a new target or an existing one.
TEST(Outputs, SigkillDuringTheOutputLeavesNoName) {
  for (bool existing : {false, true}) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "in.abs").c_str(), 0600), 0);
    if (existing) dir.write("out.abs", "old");
    pid_t pid = start(dir, {kTapejoin, "-o", "out.abs", "in.abs"});
    int fifo = open((dir / "in.abs").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fifo, 0);
    const std::string tape = records(60000);  // some 600 KB: the output is written out in part
    ASSERT_EQ(write(fifo, tape.data(), tape.size()), static_cast<ssize_t>(tape.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(pid, SIGKILL);
    waitStatus(pid);
    close(fifo);
    EXPECT_EQ(dir.entries(), existing ? "in.abs\nout.abs\n" : "in.abs\n") << existing;
    if (existing) {
      EXPECT_EQ(dir.read("out.abs"), "old");
    }
  }
}

// An append-only directory takes new names but removes and renames none: an output there is
// copied into its target, and no name is made that could not be removed. A new file needs an
// unnamed file there; where the file system has none, it is refused.
TEST(Outputs, AnAppendOnlyDirectoryKeepsNoTemporary) {
  if (!canMount() || !succeeds("command -v mkfs.ext4 chattr"))
    GTEST_SKIP() << kNeedsMountNamespace << ", mkfs.ext4 and chattr (e2fsprogs) and a loop device";
  for (bool unnamed : {true, false}) {
    const char* why = whyUnnamedFilesCannotBeRefused();
    if (!unnamed && why) {
      std::cout << "not tried without unnamed files: " << why << "\n";
      continue;
    }
    TempDir dir;
    dir.write("t.abs", records(20));
    const std::string run = unnamed ? "\"$0\"" : "\"$1\" \"$0\"";
    RunResult result =
        shell(dir,
              "set -e; truncate -s 4M fs.img; mkfs.ext4 -q fs.img; mkdir fs; "
              "unshare -m sh -ec 'mount -o loop fs.img fs; mkdir fs/log; echo old >fs/log/out.abs; "
              "echo kept >fs/log/other; chattr +a fs/log; "
              "" + run +
                  " -o fs/log/out.abs t.abs 2>err || echo $? >>status; echo 0 >>status; " + run +
                  " -o fs/log/new.abs t.abs 2>>err || echo $? >>status; "
                  "cp fs/log/* .; ls -A fs/log >entries; chattr -a fs/log; "
                  "umount fs' \"$1\" " +
                  kWithoutUnnamedFiles);
    if (result.exitCode != 0) GTEST_SKIP() << "no loop-mounted ext4 here: " << result.err;
    EXPECT_TRUE(sameBytes(dir.read("out.abs"), joined(dir, "t.abs"))) << unnamed;
    if (unnamed) {
      EXPECT_EQ(dir.read("status"), "0\n");
      EXPECT_EQ(dir.read("err"), "");
      EXPECT_TRUE(sameBytes(dir.read("new.abs"), joined(dir, "t.abs")));
      EXPECT_EQ(dir.read("entries"), "new.abs\nother\nout.abs\n");
    } else {
      EXPECT_EQ(dir.read("status"), "0\n1\n");
      EXPECT_EQ(dir.read("err"), "tapejoin: fs/log: Operation not permitted\n");
      EXPECT_EQ(dir.read("entries"), "other\nout.abs\n");
    }
  }
}

// A user rewriting its own set-user-ID and set-group-ID file loses the bits as `cat >` by the
// same user loses them (the set-group-ID bit only where the group may execute); root, who may
// keep them, keeps them. Beside the file (a rename) or in a directory the user may not write (a
// copy) alike.
TEST(Outputs, SetIdBitsGoAsAWriteInPlaceDropsThem) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user through setpriv";
  const std::string asUser = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
  ASSERT_TRUE(succeeds(asUser + "true"));
  for (const char* mode : {"6755", "2644", "4700"}) {
    for (bool userRuns : {true, false}) {
      for (bool closed : {false, true}) {
        TempDir dir;
        ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
        dir.write("t.abs", records(20));
        ASSERT_EQ(chmod((dir / "t.abs").c_str(), 0644), 0);
        std::string setup = std::string(
                                "set -e; mkdir -m 777 d; for f in out ref; do echo old "
                                ">d/$f; chown 65534:65534 d/$f; chmod ") +
                            mode + " d/$f; done" + (closed ? "; chmod 555 d" : "");
        ASSERT_EQ(shell(dir, setup).exitCode, 0);
        std::string as = userRuns ? asUser : "";
        RunResult run = shell(dir, "TMPDIR=/tmp " + as + "\"$1\" -o d/out t.abs && " + as +
                                       "sh -c 'cat t.abs >d/ref'");
        EXPECT_EQ(run.exitCode, 0) << mode << userRuns << closed << run.err;
        mode_t got = statOf(dir / "d/out").st_mode & 07777;
        mode_t expected = statOf(dir / "d/ref").st_mode & 07777;
        EXPECT_EQ(got, expected) << mode << " as user " << userRuns << " closed " << closed
                                 << std::oct << ": " << got << " for " << expected;
      }
    }
  }
}

}  // namespace
