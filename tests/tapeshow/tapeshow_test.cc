// Runs the built tapeshow on small tape images and compares its output byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

// Each test writes tape images into a fresh temporary directory, runs the built program on them as
// a child process and checks its exact output, its exit status and what it says on standard error.
// The small cases compare with text written out by hand, the large tape with text made by printf,
// and the runs on several files with what head prints. Single images go through showBytes; tests
// where the shown names matter run inside an ImageDir. Across the cases 0 stands for a tape read
// to its end, 2 for damage in the tape and 1 for a usage, open, read or write failure.
const std::string kTapeshow = TAPESHOW_PATH;

// One file on the command line gives no "==>" header, so the output is the records' text alone.
// The directory is new for each call, and nothing carries over from one case to the next.
RunResult showBytes(const std::string& tape) {
  TempDir dir;
  dir.write("t.abs", tape);
  return runProgram(kTapeshow, {dir / "t.abs"}, "");
}

// Two spaces follow every word, the last one too, and an empty line closes the record. The
// checksum is the address plus the words: 01000 + 1 + 2 + 3 = 01006.
const std::string kExampleText =
    "COUNT = 000003   ADDRESS = 001000\n"
    "000001  000002  000003  \n"
    "CHECKSUM = 001006\n"
    "\n";

struct ShowCase {
  const char* what;
  std::string tape;
  std::string out;
  int status;
};

TEST(Tapeshow, PrintsRecordsAndStopsAtDamage) {
  const std::string one = record(0100, {07});
  const std::string oneText = "COUNT = 000001   ADDRESS = 000100\n000007  \nCHECKSUM = 000107\n\n";
  // After the count byte come the delimiter, two address bytes, the words and a two-byte checksum,
  // and the cuts below follow from that. Seven bytes of the example are four of header, one whole
  // word and half of the next, so one word is shown before the message. A count alone has no
  // delimiter to read, which is reported as an invalid one and not as a cut record.
  const ShowCase cases[] = {
      {"worked example in leader and trailer", zeros(7) + exampleRecord() + zeros(20), kExampleText,
       0},
      {"worked example alone", exampleRecord(), kExampleText, 0},
      {"empty file", "", "", 0},
      {"zeros only", zeros(300), "", 0},
      {"count 1", one, oneText, 0},
      {"long gap between records", one + zeros(100) + exampleRecord(), oneText + kExampleText, 0},
      {"record after a long run of zeros", exampleRecord() + zeros(5000) + one,
       kExampleText + oneText, 0},
      {"wrong checksum shown as stored", record(0, {1}, 0177777),
       "COUNT = 000001   ADDRESS = 000000\n000001  \nCHECKSUM = 177777\n\n", 0},
      {"count 28 stops in hex", one + bytes({28, 0, 0, 0}),
       oneText + "1C Invalid record count in data stream\n", 2},
      {"count 255 stops in hex", bytes({255}) + zeros(600),
       "FF Invalid record count in data stream\n", 2},
      {"delimiter 1", one + record(0, {1}, -1, 1), oneText + "Invalid delimiter in data stream\n",
       2},
      {"file ends after a count", one + bytes({5}), oneText + "Invalid delimiter in data stream\n",
       2},
      {"cut in the address", one + bytes({3, 0, 2}),
       oneText + "Unexpected end of file inside a record\n", 2},
      {"cut in a word", one + exampleRecord().substr(0, 7),
       oneText +
           "COUNT = 000003   ADDRESS = 001000\n000001  \nUnexpected end of file inside a record\n",
       2},
      {"cut before the first word", exampleRecord().substr(0, 4),
       "COUNT = 000003   ADDRESS = 001000\nUnexpected end of file inside a record\n", 2},
      {"cut in the checksum", exampleRecord().substr(0, 11),
       "COUNT = 000003   ADDRESS = 001000\n000001  000002  000003  \n"
       "Unexpected end of file inside a record\n",
       2},
  };
  for (const ShowCase& c : cases) {
    RunResult result = showBytes(c.tape);
    EXPECT_EQ(result.out, c.out) << c.what;
    EXPECT_EQ(result.exitCode, c.status) << c.what;
    EXPECT_EQ(result.err, "") << c.what;
  }
}

// 27 is 033 in octal, and the 34 characters compared are the whole count line with its newline.
// The table above holds the other side of the limit, where a count of 28 stops the run.
TEST(Tapeshow, CountOf27IsTheLargestShown) {
  std::vector<std::uint16_t> words(27, 0);
  RunResult result = showBytes(record(0, words));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out.substr(0, 34), "COUNT = 000033   ADDRESS = 000000\n");
}

// Thousands of records of every length, with odd gaps, so that records straddle the input
// buffer's refills; the expected text is made here with printf, apart from the program's code.
TEST(Tapeshow, AgreesWithPrintfOnALargeTape) {
  // The fixed seed makes the same tape on every run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string tape = zeros(3), expected;
  char line[64];
  while (tape.size() < 300000) {
    // The count stays within 1 to 27: a 0 would be read as part of a gap, and 28 or more would
    // stop the program early.
    std::vector<std::uint16_t> words(random() % 27 + 1);
    for (auto& word : words)
      word = static_cast<std::uint16_t>(random());
    auto address = static_cast<std::uint16_t>(random());
    // A random checksum is seldom the right sum, yet the expected status is 0: the program shows
    // what is stored and does not judge it.
    auto checksum = static_cast<std::uint16_t>(random());
    tape += record(address, words, checksum) + zeros(random() % 4);
    std::snprintf(line, sizeof line, "COUNT = %06o   ADDRESS = %06o\n", unsigned(words.size()),
                  unsigned(address));
    expected += line;
    for (auto word : words) {
      std::snprintf(line, sizeof line, "%06o  ", unsigned(word));
      expected += line;
    }
    std::snprintf(line, sizeof line, "\nCHECKSUM = %06o\n\n", unsigned(checksum));
    expected += line;
  }
  RunResult result = showBytes(tape);
  EXPECT_EQ(result.exitCode, 0);
  // The strings are compared inside EXPECT_TRUE because EXPECT_EQ would print both of these very
  // long texts on a mismatch.
  EXPECT_TRUE(result.out == expected) << "output differs from printf's";
}

// A directory of tape images for the command-line tests; the program runs inside it, so that
// the names on its command line are the names it shows.
struct ImageDir {
  TempDir dir;
  ImageDir() {
    dir.write("good.abs", exampleRecord());
    // The sound record is shown first, then the count of 28 ends the run with status 2, so this
    // file has both output and damage.
    dir.write("damaged.abs", exampleRecord() + bytes({28, 0}));
    dir.write("empty.abs", "");
  }
  RunResult run(const std::vector<std::string>& args) const {
    RunOptions inDir;
    inDir.workingDirectory = dir.path();
    return runProgram(kTapeshow, args, "", inDir);
  }
};

// With several files the output is each file's output alone, set apart exactly as head sets
// apart files that hold those outputs; the status is the worst of the files'.
TEST(Tapeshow, SeveralFilesAreSetApartAsHeadDoes) {
  ImageDir images;
  images.dir.write("-x", exampleRecord());
  // The worst status is not the largest number: a file that cannot be opened gives 1, which
  // outranks the 2 of a damaged tape in whatever order they come.
  const std::pair<std::vector<std::string>, int> cases[] = {
      {{"good.abs", "good.abs"}, 0},    {{"empty.abs", "good.abs", "empty.abs"}, 0},
      {{"-x", "good.abs"}, 0},          {{"good.abs", "damaged.abs"}, 2},
      {{"damaged.abs", "good.abs"}, 2}, {{"good.abs", "missing", "damaged.abs"}, 1},
      {{"damaged.abs", "missing"}, 1},  {{"missing", "good.abs"}, 1},
  };
  for (const auto& [files, status] : cases) {
    TempDir outputs;
    // The large line count lifts head's default limit of ten lines, and "--" makes it take "-x" as
    // a file name, which tapeshow does without help.
    std::vector<std::string> headArgs{"-n", "1000000", "--"};
    for (const std::string& file : files) {
      // Run alone, a file yields its text without a header, which head then adds. For "missing"
      // the text is the error line, so head finds a file of that name and succeeds. A name listed
      // twice is written again with the same content but still passed to head twice.
      outputs.write(file, images.run({file}).out);
      headArgs.push_back(file);
    }
    RunOptions inOutputs;
    inOutputs.workingDirectory = outputs.path();
    RunResult head = runProgram("/usr/bin/head", headArgs, "", inOutputs);
    ASSERT_EQ(head.exitCode, 0) << head.err;
    RunResult all = images.run(files);
    EXPECT_EQ(all.out, head.out) << files.front() << " " << files.back();
    EXPECT_EQ(all.exitCode, status) << files.front() << " " << files.back();
    bool missing = std::find(files.begin(), files.end(), "missing") != files.end();
    EXPECT_EQ(all.err, missing ? "tapeshow: missing: No such file or directory\n" : "");
  }
  EXPECT_EQ(
      images.run({"good.abs", "missing"}).out,
      "==> good.abs <==\n" + kExampleText + "\n==> missing <==\nERROR - Could not open file\n");
  // A name's controls are shown as standard error shows them, in the header too.
  images.dir.write("a\x1b[31m\x9b.abs", exampleRecord());
  // The 24 characters are the whole header line. Escape, 0x1b, is shown as ^[ and 0x9b, the same
  // code with the high bit set, as M-^[.
  EXPECT_EQ(images.run({"a\x1b[31m\x9b.abs", "good.abs"}).out.substr(0, 24),
            "==> a^[[31mM-^[.abs <==\n");
}

// Only -h, --help, -V, --version and a first "--" are options: every other argument is a file.
TEST(Tapeshow, NamesThatLookLikeOptionsAreFileNames) {
  ImageDir images;
  for (const char* name : {"-x", "-", "--bogus", "--help", "--"})
    images.dir.write(name, exampleRecord());
  // Each case ends with the one file to be shown. A bare "--help" would be taken as the option, so
  // it needs "--" before it, and in the last case only the second "--" is a file. Standard input
  // is empty, so reading it for "-" would show no record.
  const std::vector<std::string> cases[] = {
      {"-x"}, {"-"}, {"--bogus"}, {"--", "--help"}, {"--", "--"},
  };
  for (const auto& args : cases) {
    RunResult result = images.run(args);
    EXPECT_EQ(result.out, kExampleText) << args.back();
    EXPECT_EQ(result.exitCode, 0) << args.back();
    EXPECT_EQ(result.err, "") << args.back();
  }
}

TEST(Tapeshow, UsageHelpAndVersion) {
  ImageDir images;
  const std::string usage = "ERROR -Usage tapeshow [filename]\n";
  const std::string version = std::string("tapeshow ") + TAPETOOLS_VERSION + "\n";
  // The help text is taken from the program itself and only its first line is pinned here; the
  // cases below check that the other ways of asking give the same text and status.
  const std::string help = images.run({"--help"}).out;
  EXPECT_EQ(help.substr(0, help.find('\n')), "Usage: tapeshow [--] FILE...");
  // A help or version option wins wherever it stands: with "missing" also on the line, no file is
  // shown and no error is told. The usage message goes to standard output, with status 1.
  const std::tuple<std::vector<std::string>, std::string, int> cases[] = {
      {{}, usage, 1},
      {{"--"}, usage, 1},
      {{"-V"}, version, 0},
      {{"--version"}, version, 0},
      {{"good.abs", "--version", "missing"}, version, 0},
      {{"-h"}, help, 0},
      {{"missing", "-h"}, help, 0},
      {{"-h", "-V"}, help, 0},
  };
  for (const auto& [args, out, status] : cases) {
    RunResult result = images.run(args);
    // back() may not be called on an empty vector, and the first case has no arguments.
    std::string what = args.empty() ? "no argument" : args.back();
    EXPECT_EQ(result.out, out) << what;
    EXPECT_EQ(result.exitCode, status) << what;
    EXPECT_EQ(result.err, "") << what;
  }
}

// Started with standard output closed, the program has nowhere to print: the job is not done,
// and the tape image, which would otherwise have taken descriptor 1, is left alone.
TEST(Tapeshow, StartedWithStandardOutputClosed) {
  ImageDir images;
  for (const std::string& arg : {images.dir / "good.abs", std::string("--version")}) {
    // The shell takes the program as $0 and the argument as "$@". Because of exec the program
    // replaces the shell, so the status and message seen are its own.
    RunResult result = runProgram("/bin/sh", {"-c", "exec \"$0\" \"$@\" >&-", kTapeshow, arg}, "");
    EXPECT_EQ(result.exitCode, 1) << arg;
    EXPECT_EQ(result.err, "tapeshow: standard output: Bad file descriptor\n") << arg;
  }
  EXPECT_EQ(images.dir.read("good.abs"), exampleRecord());
}

TEST(Tapeshow, FilesThatCannotBeOpenedOrRead) {
  TempDir dir;
  // The message stays among the records; standard error names the file and the cause.
  const std::tuple<std::string, const char*, const char*> cases[] = {
      {dir / "missing", "ERROR - Could not open file\n", "No such file or directory"},
      {dir / "no/such/dir", "ERROR - Could not open file\n", "No such file or directory"},
      {dir.path(), "ERROR - Could not open file\n", "Is a directory"},
      {"/proc/self/mem", "ERROR - Could not read file\n", "Input/output error"},
  };
  for (const auto& [name, message, cause] : cases) {
    RunResult result = runProgram(kTapeshow, {name}, "");
    EXPECT_EQ(result.out, message) << name;
    EXPECT_EQ(result.exitCode, 1) << name;
    EXPECT_EQ(result.err, "tapeshow: " + name + ": " + cause + "\n");
  }
}

TEST(Tapeshow, ReadsAPipeAsItReadsAFile) {
  // The path is spelled out because "-" is an ordinary file name to this program.
  RunResult result = runProgram(kTapeshow, {"/dev/stdin"}, zeros(3) + exampleRecord());
  EXPECT_EQ(result.out, kExampleText);
  EXPECT_EQ(result.exitCode, 0);
}

TEST(Tapeshow, AFailedWriteIsNeverSuccess) {
  TempDir dir;
  dir.write("t.abs", exampleRecord());
  RunOptions toFull;
  toFull.stdoutPath = "/dev/full";
  RunResult full = runProgram(kTapeshow, {dir / "t.abs"}, "", toFull);
  EXPECT_EQ(full.exitCode, 1);
  EXPECT_EQ(full.err, "tapeshow: standard output: No space left on device\n");
  std::string many;
  // At 78 characters a record this makes about 1.5 million characters of output, far more than a
  // pipe holds by default on Linux, so the text cannot all sit there unread.
  for (int i = 0; i < 20000; ++i)
    many += exampleRecord();
  dir.write("many.abs", many);
  RunOptions closedPipe;
  closedPipe.closeStdoutAtStart = true;
  RunResult closed = runProgram(kTapeshow, {dir / "many.abs"}, "", closedPipe);
  // The program must die of the signal, as its default action has it, and say nothing; an ordinary
  // exit would show in the message.
  EXPECT_EQ(closed.signal, SIGPIPE) << "exit " << closed.exitCode;
  EXPECT_EQ(closed.err, "");
}

}  // namespace
