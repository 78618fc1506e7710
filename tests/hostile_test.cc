// The dialogue programs under hostile conditions: closed standard descriptors, FIFOs whose other
// end comes and goes, signals in the middle of a run and a limit on the size of files. None of
// them may damage a file, hang, die of a signal it should have turned into a message, or report
// a failure as success.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/pty_session.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapelist = TAPELIST_PATH;
const std::string kTapejoin = TAPEJOIN_PATH;
const std::string kTapeshow = TAPESHOW_PATH;
const std::string kTapemake = TAPEMAKE_PATH;
const std::string kTapemap = TAPEMAP_PATH;
const std::string kTapediff = TAPEDIFF_PATH;

// Runs `program` through the shell after `setup` (say "ulimit -f 8" or "exec >&-").
RunResult runAfter(const TempDir& dir, const std::string& setup, const std::string& program,
                   const std::string& answers) {
  RunOptions options;
  options.workingDirectory = dir.path();
  options.timeoutSeconds = 20;
  return runProgram("/bin/sh", {"-c", setup + "; exec \"$0\"", program}, answers, options);
}

std::string manyRecords(int n) {
  std::string tape;
  for (int i = 0; i < n; ++i)
    tape += exampleRecord();
  return tape;
}

// With descriptor 1 closed, the first file opened would get it and receive the console's text.
TEST(Hostile, ClosedStandardDescriptorsReceiveNoFile) {
  TempDir dir;
  const std::string image = zeros(3) + exampleRecord() + exampleRecord() + zeros(20);
  std::string bad = exampleRecord();
  bad.back() = 7;
  dir.write("victim.abs", image);
  dir.write("bad.abs", bad + zeros(20));
  RunResult result = runAfter(dir, "exec >&-", kTapelist, "victim.abs\nv.lst\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.read("victim.abs"), image);
  result = runAfter(dir, "exec >&- 2>&-", kTapelist, "bad.abs\nb.lst\n");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(dir.read("bad.abs"), bad + zeros(20));
  result = runAfter(dir, "exec >&-", kTapejoin, "joined.abs\nn\nvictim.abs\n\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.read("joined.abs"), exampleRecord() + exampleRecord() + zeros(20));
  result = runAfter(dir, "exec <&-", kTapelist, "");
  EXPECT_EQ(result.exitCode, 1);  // no console input at all
  EXPECT_NE(result.out.find("Input past end of file"), std::string::npos);
}

// A FIFO as input ends when its writer closes: the reader holds no write end of its own.
TEST(Hostile, AFifoInputEndsWithItsWriter) {
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "f").c_str(), 0666), 0);
  for (const std::string& program : {kTapelist, kTapejoin}) {
    std::thread writer([&] { writeFile(dir / "f", exampleRecord()); });
    bool list = program == kTapelist;
    RunResult result = runAfter(dir, ":", program, list ? "f\nl.lst\n" : "j.abs\nn\nf\n\n");
    writer.join();
    EXPECT_FALSE(result.timedOut) << program;
    if (list) {
      EXPECT_NE(result.out.find("Working...\r\nUnexpected end\r\n"), std::string::npos);
      EXPECT_EQ(result.exitCode, 2);
    } else {
      EXPECT_EQ(dir.read("j.abs"), exampleRecord() + zeros(20));
      EXPECT_EQ(result.exitCode, 0);
    }
  }
}

// A signal that ends the program, while an input is being read: the output keeps its earlier
// content and no temporary file is left behind.
TEST(Hostile, ASignalInTheMiddleLeavesTheOutputAsItWas) {
  for (int signal :
       {SIGHUP, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGRTMIN + 2}) {
    TempDir dir;
    dir.write("out.abs", "precious");
    ASSERT_EQ(mkfifo((dir / "f").c_str(), 0666), 0);
    PtySession session(kTapejoin, {}, dir.path());
    ASSERT_TRUE(session.waitFor("Output filename: "));
    session.type("out.abs\ry");
    ASSERT_TRUE(session.waitFor("Input file # 1 : "));
    session.type("f\r");
    int fifo =
        open((dir / "f").c_str(), O_WRONLY | O_CLOEXEC);  // the program holds the other end now
    ASSERT_GE(fifo, 0);
    std::string part = manyRecords(100);
    ASSERT_EQ(write(fifo, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    session.sendSignal(signal);
    ASSERT_TRUE(session.waitExit());
    close(fifo);
    EXPECT_EQ(session.signal(), signal);
    EXPECT_EQ(dir.read("out.abs"), "precious") << signal;
    EXPECT_EQ(dir.entries(), "f\nout.abs\n") << signal;
  }
}

// An ending signal ignored when the program starts (as under nohup, or after trap '' TERM)
// stays ignored: the run goes on to its end, where one that is not ignored would end it.
TEST(Hostile, AnEndingSignalIgnoredAtStartStaysIgnored) {
  auto previous = std::signal(SIGPIPE, SIG_IGN);  // a reader gone too early is a failed write
  for (const char* trap : {"trap '' TERM HUP", ":"}) {
    TempDir dir;
    dir.write("out.abs", "precious");
    ASSERT_EQ(mkfifo((dir / "f").c_str(), 0666), 0);
    PtySession session(
        "/bin/sh", {"-c", std::string(trap) + "; exec \"$0\" -o out.abs f", kTapejoin}, dir.path());
    int fifo = open((dir / "f").c_str(), O_WRONLY | O_CLOEXEC);  // tapejoin reads it now
    ASSERT_GE(fifo, 0);
    std::string part = manyRecords(100);
    ASSERT_EQ(write(fifo, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    bool ignored = trap[0] == 't';
    session.sendSignal(SIGTERM);
    if (ignored) {
      session.sendSignal(SIGHUP);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      EXPECT_EQ(write(fifo, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    }
    close(fifo);
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.signal(), ignored ? 0 : SIGTERM) << trap;
    EXPECT_EQ(session.exitCode(), ignored ? 0 : -1) << trap;
    EXPECT_EQ(dir.read("out.abs"), ignored ? zeros(20) + part + part + zeros(20) : "precious")
        << trap;
    EXPECT_EQ(dir.entries(), "f\nout.abs\n") << trap;
  }
  std::signal(SIGPIPE, previous);
}

// A limit on the size of files is a failed write like a full disk, not death by SIGXFSZ.
TEST(Hostile, AFileSizeLimitIsAFailedWrite) {
  TempDir dir;
  dir.write("big.abs", manyRecords(20000));
  dir.write("out.abs", "precious");
  dir.write("l.lst", "precious");
  RunResult join = runAfter(dir, "ulimit -f 64", kTapejoin, "out.abs\ny\nbig.abs\n\n");
  EXPECT_NE(join.out.find("An error has occurred\r\n"), std::string::npos);
  EXPECT_EQ(join.err, "tapejoin: out.abs: File too large\n");
  EXPECT_EQ(join.exitCode, 1);
  RunResult list = runAfter(dir, "ulimit -f 64", kTapelist, "big.abs\nl.lst\n\n");
  EXPECT_NE(list.out.find("Working...\r\nFile error\r\n"), std::string::npos);
  EXPECT_EQ(list.err, "tapelist: l.lst: File too large\n");
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_EQ(dir.read("out.abs"), "precious");
  EXPECT_EQ(dir.read("l.lst"), "precious");
  EXPECT_EQ(dir.entries(), "big.abs\nl.lst\nout.abs\n");
}

// Each tool at a limit: the command line that writes more than the limit allows, and the
// status of a run that was not done.
struct LimitedRun {
  std::string tool;
  std::string args;     // for the shell, in a directory holding big.abs, other.abs, big.lst
  std::string written;  // what the report names when the output meets a file size limit
  int failedStatus = 1;
};

std::vector<LimitedRun> limitedRuns() {
  return {
      {kTapeshow, "big.abs >out.txt", "standard output"},
      {kTapemap, "big.abs other.abs >out.txt", "standard output"},
      {kTapediff, "big.abs other.abs >out.txt", "standard output", 2},
      {kTapelist, "big.abs out.lst", "out.lst"},
      {kTapejoin, "-o out.abs big.abs", "out.abs"},
      {kTapemake, "-o out.abs big.lst", "out.abs"},
  };
}

// Images for limitedRuns: two of 2000 records apart from each other, differing at every word,
// and a listing.
void writeLimitImages(const TempDir& dir) {
  std::string big, other, listing;
  for (int i = 0; i < 2000; ++i) {
    std::vector<std::uint16_t> words(20, static_cast<std::uint16_t>(i));
    big += record(static_cast<std::uint16_t>(i * 32), words);
    for (std::uint16_t& word : words)
      word = static_cast<std::uint16_t>(~word);
    other += record(static_cast<std::uint16_t>(i * 32), words);
  }
  dir.write("big.abs", big);
  dir.write("other.abs", other);
  for (int i = 0; i < 4000; ++i)
    listing += "017102  051457  /\r\n";
  dir.write("big.lst", listing);
}

// A file size limit is a failed write for every tool, named with its cause, never death by
// SIGXFSZ; an output that is replaced keeps its earlier bytes.
TEST(Hostile, EveryToolTakesAFileSizeLimitThroughItsErrorPath) {
  TempDir dir;
  writeLimitImages(dir);
  for (const LimitedRun& run : limitedRuns()) {
    dir.write("out.abs", "precious");
    dir.write("out.lst", "precious");
    RunResult result = runProgram(
        "/bin/sh",
        {"-c", "cd \"$1\" && ulimit -f 8 && exec \"$0\" " + run.args, run.tool, dir.path()}, "");
    EXPECT_EQ(result.exitCode, run.failedStatus) << run.tool << ": " << result.err;
    EXPECT_NE(result.err.find(": " + run.written + ": File too large\n"), std::string::npos)
        << run.tool << ": " << result.err;
    EXPECT_EQ(dir.read("out.abs"), "precious") << run.tool;
    EXPECT_EQ(dir.read("out.lst"), "precious") << run.tool;
  }
}

#ifndef TAPE_SANITIZED
// Under every limit on the memory a process may map, from one that lets no program load to one
// that lets each run whole, every tool either does its job, or fails through its error path with
// "Cannot allocate memory" and the status of a run not done, or cannot be loaded at all: it never
// aborts, and it leaves no file behind. (The sanitizers' runtime cannot run under such a limit.)
TEST(Hostile, EveryToolTakesAMemoryLimitThroughItsErrorPath) {
#ifdef TAPE_EMULATED
  GTEST_SKIP() << "the programs run under an emulator here, which maps itself and the program "
                  "within the same limit";
#endif
  TempDir dir;
  writeLimitImages(dir);
  const std::string entries = dir.entries();
  int reported = 0;
  for (const LimitedRun& run : limitedRuns()) {
    auto limited = [&](const std::string& limit) {
      for (const char* out : {"out.txt", "out.lst", "out.abs"})
        unlink((dir / out).c_str());
      return runProgram("/bin/sh",
                        {"-c",
                         "cd \"$1\" && (" + limit + "exec \"$0\" " + run.args + ")" +
                             "; status=$?; cat out.* 2>/dev/null; exit $status",
                         run.tool, dir.path()},
                        "");
    };
    RunResult whole = limited("");
    for (int kib = 1536; kib <= 12288; kib += 64) {
      RunResult result = limited("ulimit -v " + std::to_string(kib) + " && ");
      bool done = result.exitCode == whole.exitCode && result.out == whole.out;
      bool refused = result.exitCode == run.failedStatus &&
                     result.err.find("Cannot allocate memory\n") != std::string::npos;
      bool notLoaded = result.exitCode == 127;
      EXPECT_TRUE(done || refused || notLoaded)
          << run.tool << " at " << kib << " KiB: status " << result.exitCode << ", " << result.err;
      reported += refused;
    }
  }
  for (const char* out : {"out.txt", "out.lst", "out.abs"})
    unlink((dir / out).c_str());
  EXPECT_EQ(dir.entries(), entries);
  EXPECT_GT(reported, 0) << "no limit met an allocation after the programs had loaded";
}
#endif

// The reader of a FIFO output goes away in the middle: a failed write, not death by SIGPIPE.
TEST(Hostile, AFifoOutputWhoseReaderGoesAway) {
  TempDir dir;
  dir.write("big.abs", manyRecords(20000));
  ASSERT_EQ(mkfifo((dir / "f").c_str(), 0666), 0);
  struct Case {
    std::string program, answers, message, report;
  };
  const Case cases[] = {
      {kTapelist, "big.abs\nf\n\n", "Working...\r\nFile error\r\n", "tapelist: f: Broken pipe\n"},
      {kTapejoin, "f\nn\nbig.abs\n\n", "An error has occurred\r\n", "tapejoin: f: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    int reader = open((dir / "f").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    std::thread leave([reader] {  // once the output has begun, its reader goes
      for (int tries = 0; tries < 1000; ++tries) {
        pollfd ready{reader, POLLIN, 0};
        if (poll(&ready, 1, 10) > 0 && (ready.revents & POLLIN)) break;
      }
      close(reader);
    });
    RunResult result = runAfter(dir, ":", c.program, c.answers);
    leave.join();
    EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
    EXPECT_EQ(result.err, c.report);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.signal, 0);
  }
}

// An existing output that may not be written is refused at once, as it always was, although
// the output goes to a new file beside it. Root may write anything, so the run drops to an
// unprivileged user where it can. Whether it can is asked of id and test, not of the programs
// under test, so that a fault of theirs fails the test instead of skipping it.
TEST(Hostile, AnOutputThatMayNotBeWrittenIsRefused) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  dir.write("out.abs", "precious");
  dir.write("l.lst", "precious");
  std::string asUser = "exec \"$0\" \"$@\"";
  if (geteuid() == 0) {
    asUser = "exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" \"$@\"";
    RunResult probe = runProgram(
        "/bin/sh", {"-c", asUser, "/bin/sh", "-c", "id -u && test -x \"$0\"", kTapejoin}, "");
    if (probe.exitCode != 0 || probe.out != "65534\n")
      GTEST_SKIP() << "the programs cannot be run as an unprivileged user here: " << probe.err;
    for (const char* name : {"", "/t.abs", "/out.abs", "/l.lst"})
      ASSERT_EQ(chown((dir.path() + name).c_str(), 65534, 65534), 0);
  }
  ASSERT_EQ(chmod((dir / "out.abs").c_str(), 0444), 0);
  ASSERT_EQ(chmod((dir / "l.lst").c_str(), 0444), 0);
  RunOptions options;
  options.workingDirectory = dir.path();
  RunResult join =
      runProgram("/bin/sh", {"-c", asUser, kTapejoin}, "out.abs\ny\nt.abs\n\n", options);
  EXPECT_NE(join.out.find("Output filename: out.abs\r\nCan't open output file\r\n"),
            std::string::npos)
      << join.out;
  EXPECT_EQ(join.err, "tapejoin: out.abs: Permission denied\n");
  RunResult list = runProgram("/bin/sh", {"-c", asUser, kTapelist, "t.abs", "l.lst"}, "", options);
  EXPECT_EQ(list.err, "tapelist: l.lst: Permission denied\n");
  EXPECT_EQ(list.exitCode, 1);
  EXPECT_EQ(dir.read("out.abs"), "precious");
  EXPECT_EQ(dir.read("l.lst"), "precious");
  EXPECT_EQ(dir.entries(), "l.lst\nout.abs\nt.abs\n");
}

// Standard output closed at the start is no output: what the run would write there is not
// delivered, so the job is not done, and the tape image is left alone.
TEST(Hostile, StandardOutputClosedAtStartIsNoOutput) {
  TempDir dir;
  const std::string image = exampleRecord() + zeros(20);
  dir.write("t.abs", image);
  dir.write("t.lst", "001000 000001\n");
  const std::string cases[][2] = {
      {kTapejoin, "-o - t.abs"},
      {kTapelist, "t.abs -"},
      {kTapeshow, "t.abs"},
      {kTapemake, "-o - t.lst"},
  };
  for (const auto& [program, args] : cases) {
    RunResult result = runProgram("/bin/sh", {"-c", "exec \"$0\" " + args + " >&-", program}, "",
                                  RunOptions{dir.path(), "", false, 20});
    std::string name = program.substr(program.rfind('/') + 1);
    EXPECT_EQ(result.exitCode, 1) << name;
    EXPECT_EQ(result.err, name + ": standard output: Bad file descriptor\n");
  }
  EXPECT_EQ(dir.read("t.abs"), image);
  EXPECT_EQ(dir.entries(), "t.abs\nt.lst\n");
}

// A console that cannot be written ends the program with status 1, before any file is touched.
TEST(Hostile, AConsoleThatCannotBeWrittenEndsTheRun) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  RunOptions options;
  options.workingDirectory = dir.path();
  options.closeStdoutAtStart = true;
  for (const auto& [program, answers] :
       {std::pair{kTapelist, std::string("t.abs\nt.lst\n")},
        std::pair{kTapejoin, std::string("out.abs\nn\nt.abs\n\n")}}) {
    RunResult result = runProgram(program, {}, answers, options);
    EXPECT_EQ(result.exitCode, 1) << program;
    EXPECT_EQ(result.signal, 0) << program;
    std::string name = program.substr(program.rfind('/') + 1);
    EXPECT_EQ(result.err, name + ": standard output: Broken pipe\n");
  }
  EXPECT_EQ(dir.entries(), "t.abs\n");
}

}  // namespace
