// The skeleton every program shares: the failure and the last step of its error path, standard
// output, the file loop, the output target and the console's end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "console/console.h"
#include "program/failure.h"
#include "program/output.h"
#include "program/start.h"
#include "tapecore/file_identity.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;

constexpr program::Tool kTool{
    .name = "tool", .usage = "", .help = "", .sameFile = "is the other file"};
constexpr program::Tool kTroubleTool{.name = "cmp", .usage = "", .help = "", .failedStatus = 2};

// What is written to standard error while it lives, kept in a file.
class StandardErrorCapture {
 public:
  explicit StandardErrorCapture(const TempDir& dir) : path_(dir / "stderr") {
    saved_ = dup(STDERR_FILENO);
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~StandardErrorCapture() { restore(); }
  std::string text() {
    restore();
    return testing_support::readFile(path_);
  }

 private:
  void restore() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    saved_ = -1;
  }
  std::string path_;
  int saved_ = -1;
};

std::error_code systemError(int value) {
  return {value, std::system_category()};
}

TEST(Fail, NamesTheFileItsLineAndTheCauseAndGivesTheToolsStatus) {
  struct Case {
    const program::Tool& tool;
    program::Failure failure;
    program::Failure closing;
    std::string report;
  };
  const Case cases[] = {
      {kTool, {systemError(ENOENT), "a.abs"}, {}, "tool: a.abs: No such file or directory\n"},
      {kTool, {systemError(EISDIR), "a.lst", 12}, {}, "tool: a.lst:12: Is a directory\n"},
      {kTool, {tapecore::sameFileError(), "b"}, {}, "tool: b: is the other file\n"},
      // A cause met outside the program's steps, as a failed allocation is.
      {kTroubleTool,
       {std::make_error_code(std::errc::not_enough_memory), "x"},
       {},
       "cmp: x: Cannot allocate memory\n"},
      {kTool,
       {systemError(EIO), "in"},
       {systemError(ENOSPC), "out"},
       "tool: in: Input/output error\ntool: out: No space left on device\n"},
      // What concerns no file (the console's end of input) is shown by the program alone.
      {kTool, {}, {systemError(ENOSPC), "out"}, "tool: out: No space left on device\n"},
      // A name's controls are made visible.
      {kTool, {systemError(ENOENT), "a\nb"}, {}, "tool: a^Jb: No such file or directory\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    StandardErrorCapture err(dir);
    int status = program::fail(c.tool, c.failure, c.closing);
    EXPECT_EQ(err.text(), c.report);
    EXPECT_EQ(status, c.tool.failedStatus) << c.report;
  }
}

// Each file's text after its header when there are several, none for one; the worst status.
TEST(ForEachFile, HeadsEachOfSeveralFilesAndGivesTheWorstStatus) {
  struct Case {
    std::vector<std::string> files;
    std::string text;
    int status;
  };
  const Case cases[] = {
      {{"a"}, "a\n", program::kStatusDamaged},
      {{"a", "b"}, "==> a <==\na\n\n==> b <==\nb\n", program::kStatusFailed},
      {{"b", "a", "c"}, "==> b <==\nb\n\n==> a <==\na\n\n==> c <==\nc\n", program::kStatusFailed},
      {{"c", "c"}, "==> c <==\nc\n\n==> c <==\nc\n", program::kStatusSound},
  };
  for (const Case& c : cases) {
    TempDir dir;
    tapecore::OutputFile out;
    ASSERT_FALSE(out.open(dir / "out"));
    int status = program::forEachFile(out, c.files, [&](const std::string& name) {
      out.write((name + "\n").data(), name.size() + 1);
      return name == "a"   ? program::kStatusDamaged
             : name == "b" ? program::kStatusFailed
                           : program::kStatusSound;
    });
    ASSERT_FALSE(out.close());
    EXPECT_EQ(dir.read("out"), c.text);
    EXPECT_EQ(status, c.status) << c.text;
  }
}

// Once standard output has failed nothing more reaches it, so no further file is read.
TEST(ForEachFile, StopsOnceTheOutputHasFailed) {
  tapecore::OutputFile out;
  ASSERT_FALSE(out.open("/dev/full"));
  std::vector<std::string> visited;
  std::string big(tapecore::OutputFile::kBufferSize + 1, 'x');
  int status = program::forEachFile(out, {"a", "b", "c"}, [&](const std::string& name) {
    visited.push_back(name);
    out.write(big.data(), big.size());
    return program::kStatusSound;
  });
  EXPECT_EQ(visited, std::vector<std::string>{"a"});
  EXPECT_EQ(status, program::kStatusSound);
  EXPECT_EQ(out.close(), std::errc::no_space_on_device);
}

// A target that is a refused file is not touched, and its failure names it; one that is
// written takes its name's place when closed.
TEST(OutputTarget, RefusesAFileItMustNotWriteAndReplacesAnother) {
  TempDir dir;
  dir.write("image", "tape");
  int image = ::open((dir / "image").c_str(), O_RDONLY);
  ASSERT_GE(image, 0);
  tapecore::FileIdentity refused = tapecore::identityOf(image);
  program::OutputTarget target;
  program::Failure failure = program::openTarget(target, dir / "image", false, {refused});
  EXPECT_EQ(failure.cause, tapecore::sameFileError());
  EXPECT_EQ(failure.file, dir / "image");
  EXPECT_FALSE(target.standardOutput);
  EXPECT_EQ(dir.read("image"), "tape");

  ASSERT_FALSE(program::openTarget(target, dir / "other", true, {refused}));
  EXPECT_EQ(program::shownName(target), dir / "other");
  target.file.write("list", 4);
  EXPECT_FALSE(program::closeTarget(target));
  EXPECT_EQ(dir.read("other"), "list");
  ::close(image);
}

// "-" is standard output where the program allows it, and is named so; where standard output
// is the refused file, it is refused as any file would be.
TEST(OutputTarget, TakesStandardOutputForADashWhereAllowed) {
  TempDir dir;
  dir.write("image", "tape");
  EXPECT_EXIT(
      {
        int fd = ::open((dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDOUT_FILENO);
        program::OutputTarget target;
        if (program::openTarget(target, "-", true)) _exit(10);
        if (!target.standardOutput || program::shownName(target) != "standard output") _exit(11);
        target.file.write("to stdout", 9);
        if (program::closeTarget(target) || testing_support::readFile(dir / "out") != "to stdout")
          _exit(12);
        dup2(fd, STDOUT_FILENO);
        int image = ::open((dir / "image").c_str(), O_RDONLY);
        program::Failure failure =
            program::openTarget(target, "-", true, {tapecore::identityOf(fd)});
        if (failure.cause != tapecore::sameFileError() || failure.file != "standard output")
          _exit(13);
        if (program::openTarget(target, "-", true, {tapecore::identityOf(image)})) _exit(14);
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// A standard output closed when the program started is no output, and its one report at the
// end names it; so does one that cannot be written.
TEST(StandardOutput, ClosedAtStartOrUnwritableIsNamedOnceWithTheToolsStatus) {
  EXPECT_EXIT(
      {
        ::close(STDOUT_FILENO);
        if (program::ensureStandardDescriptors()) _exit(10);
        if (!program::wasClosedAtStart(STDOUT_FILENO) || program::wasClosedAtStart(STDIN_FILENO))
          _exit(11);
        tapecore::OutputFile out;
        program::Failure failure = program::attachStandardOutput(out);
        if (failure.cause != std::errc::bad_file_descriptor) _exit(12);
        _exit(program::fail(kTroubleTool, failure));
      },
      ::testing::ExitedWithCode(2), "^cmp: standard output: Bad file descriptor\n$");
  EXPECT_EXIT(
      {
        int full = ::open("/dev/full", O_WRONLY);
        dup2(full, STDOUT_FILENO);
        tapecore::OutputFile out;
        if (program::attachStandardOutput(out)) _exit(10);
        out.write("text", 4);
        _exit(program::closeStandardOutput(kTroubleTool, out, 0));
      },
      ::testing::ExitedWithCode(2), "^cmp: standard output: No space left on device\n$");
  EXPECT_EXIT(
      {
        dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
        tapecore::OutputFile out;
        if (program::attachStandardOutput(out)) _exit(10);
        out.write("text", 4);
        _exit(program::closeStandardOutput(kTool, out, 7));
      },
      ::testing::ExitedWithCode(7), "^$");
}

// A console that could not be written is named at the run's end as standard output.
TEST(EndConsole, NamesAConsoleThatCouldNotBeWritten) {
  TempDir dir;
  int full = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  console::Console written = console::openConsole(STDIN_FILENO, full);
  console::write(written, "Working...");
  console::Console quiet = console::openConsole(STDIN_FILENO, full);
  StandardErrorCapture err(dir);
  EXPECT_EQ(program::endConsole(kTroubleTool, quiet, 0), 0);
  EXPECT_EQ(program::endConsole(kTroubleTool, written, 0), 2);
  EXPECT_EQ(err.text(), "cmp: standard output: No space left on device\n");
  ::close(full);
}

}  // namespace
