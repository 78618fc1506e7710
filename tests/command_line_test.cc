// The command lines of tapelist and tapejoin, for scripts: the files they write are byte for
// byte those of the dialogue for the same files, findings and failures go to standard error, and
// the exit status tells what happened.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "tapecore/octal.h"
#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapelist = TAPELIST_PATH;
const std::string kTapejoin = TAPEJOIN_PATH;

RunResult runIn(const TempDir& dir, const std::string& program,
                const std::vector<std::string>& args, const std::string& input = "") {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram(program, args, input, options);
}

std::string badRecord() {
  std::string bad = exampleRecord();
  bad.back() = 0x07;
  return bad;
}

// Tape images that cover the findings: sound, a wrong checksum, cut off, zeros only.
void writeImages(const TempDir& dir) {
  dir.write("sound.abs", zeros(5) + exampleRecord() + record(0177777, {1, 2, 3}) + zeros(20));
  dir.write("bad.abs", badRecord() + zeros(20));
  dir.write("cut.abs", exampleRecord() + exampleRecord().substr(0, 7));
  dir.write("zeros.abs", zeros(30));
}

TEST(CommandLine, TapelistWritesTheListingOfTheDialogue) {
  TempDir dir;
  writeImages(dir);
  for (const char* image : {"sound.abs", "bad.abs", "cut.abs", "zeros.abs"}) {
    RunResult asked = runIn(dir, kTapelist, {}, std::string(image) + "\nasked.lst\n");
    RunResult given = runIn(dir, kTapelist, {image, "given.lst"});
    EXPECT_TRUE(dir.read("given.lst") == dir.read("asked.lst")) << image;
    EXPECT_EQ(given.exitCode, asked.exitCode) << image;
    EXPECT_EQ(given.out, "") << image;  // no prompts, no "Working...", no screen clearing
    RunResult toStdout = runIn(dir, kTapelist, {image, "-"});
    EXPECT_TRUE(toStdout.out == dir.read("asked.lst")) << image;
  }
}

TEST(CommandLine, TapelistCheckVerifiesEveryImage) {
  TempDir dir;
  writeImages(dir);
  RunResult sound = runIn(dir, kTapelist, {"--check", "sound.abs", "sound.abs"});
  EXPECT_EQ(sound.exitCode, 0);
  EXPECT_EQ(sound.out + sound.err, "");
  RunResult damaged = runIn(dir, kTapelist, {"--check", "bad.abs", "sound.abs", "cut.abs"});
  EXPECT_EQ(damaged.exitCode, 2);
  EXPECT_EQ(damaged.err,
            "tapelist: bad.abs: Checksum error, expected  519  got  518\n"
            "tapelist: cut.abs: Unexpected end\n");
  RunResult failed = runIn(dir, kTapelist, {"--check", "missing.abs", "bad.abs"});
  EXPECT_EQ(failed.exitCode, 1);  // a failure outweighs a damaged image; the rest still run
  EXPECT_EQ(failed.err,
            "tapelist: missing.abs: No such file or directory\n"
            "tapelist: bad.abs: Checksum error, expected  519  got  518\n");
  EXPECT_EQ(dir.entries(), "bad.abs\ncut.abs\nsound.abs\nzeros.abs\n");
}

TEST(CommandLine, TapelistFailuresNameTheFile) {
  TempDir dir;
  writeImages(dir);
  dir.write("old.lst", "precious");
  RunResult result = runIn(dir, kTapelist, {"missing.abs", "old.lst"});
  EXPECT_EQ(result.err, "tapelist: missing.abs: No such file or directory\n");
  EXPECT_EQ(result.exitCode, 1);
  result = runIn(dir, kTapelist, {"sound.abs", "./sound.abs"});
  EXPECT_EQ(result.err, "tapelist: ./sound.abs: is the tape image itself\n");
  result = runIn(dir, kTapelist, {"sound.abs", "/dev/full"});
  EXPECT_EQ(result.err, "tapelist: /dev/full: No space left on device\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(dir.read("old.lst"), "precious");
}

// With room for only one more descriptor, the second file a run opens fails, and it is named
// with its own cause. The limit caps descriptor numbers, so one that the test runner left open
// as 3 is closed first.
TEST(CommandLine, AnOpenRefusedForWantOfDescriptorsNamesItsCause) {
#ifdef TAPE_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
#ifdef TAPE_EMULATED
  GTEST_SKIP() << "the programs run under an emulator here, whose script and own files take "
                  "descriptors under the same limit";
#endif
  TempDir dir;
  writeImages(dir);
  // A new output takes two descriptors while it is written: its directory's and its own. A check
  // writes no listing and needs only its tape image's, so it runs where a listing cannot.
  const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
      {{kTapelist, "--check", "sound.abs"}, "4", ""},
      {{kTapelist, "sound.abs", "out.lst"}, "4", "tapelist: out.lst: Too many open files\n"},
      {{kTapejoin, "-o", "out.abs", "sound.abs"}, "4", "tapejoin: out.abs: Too many open files\n"},
      {{kTapejoin, "-o", "out.abs", "sound.abs"},
       "5",
       "tapejoin: sound.abs: Too many open files\n"},
  };
  for (const auto& [command, limit, report] : cases) {
    std::vector<std::string> args = {"-c", "exec 3>&- && ulimit -n " + limit + " && exec \"$@\"",
                                     "sh"};
    args.insert(args.end(), command.begin(), command.end());
    RunResult result = runIn(dir, "/bin/sh", args);
    EXPECT_EQ(result.err, report) << command[1];
    EXPECT_EQ(result.exitCode, report.empty() ? 0 : 1) << command[1];
  }
  EXPECT_EQ(dir.entries(), "bad.abs\ncut.abs\nsound.abs\nzeros.abs\n");
}

TEST(CommandLine, TapejoinWritesTheRecordsOfTheDialogue) {
  TempDir dir;
  writeImages(dir);
  const std::vector<std::vector<std::string>> inputLists = {
      {"sound.abs"}, {"sound.abs", "bad.abs", "sound.abs"}, {"zeros.abs", "cut.abs"}};
  for (const auto& inputs : inputLists) {
    std::string names;
    for (const std::string& input : inputs)
      names += input + "\n";
    for (bool leader : {true, false}) {
      RunResult asked = runIn(dir, kTapejoin, {},
                              std::string("asked.abs\n") + (leader ? "y\n" : "n\n") + names + "\n");
      std::vector<std::string> args = {"-o", "given.abs"};
      if (!leader) args.insert(args.begin(), "--no-leader");
      args.insert(args.end(), inputs.begin(), inputs.end());
      RunResult given = runIn(dir, kTapejoin, args);
      EXPECT_TRUE(dir.read("given.abs") == dir.read("asked.abs")) << names << leader;
      EXPECT_EQ(given.exitCode, asked.exitCode) << names << leader;
      EXPECT_EQ(given.out, "");
      args[leader ? 1 : 2] = "-";
      RunResult toStdout = runIn(dir, kTapejoin, args);
      EXPECT_TRUE(toStdout.out == dir.read("asked.abs")) << names << leader;
    }
  }
  RunResult notes = runIn(dir, kTapejoin, {"--output=n.abs", "zeros.abs"});
  EXPECT_EQ(notes.err, "tapejoin: zeros.abs: No records in this input\n");
  EXPECT_EQ(notes.exitCode, 0);
  // Done, but an input was cut off inside a record: status 2, in the dialogue as well.
  RunResult cut = runIn(dir, kTapejoin, {"-o", "c.abs", "sound.abs", "cut.abs"});
  EXPECT_EQ(cut.err, "tapejoin: cut.abs: Cut off inside a record, completed with zero bytes\n");
  EXPECT_EQ(cut.exitCode, 2);
  EXPECT_EQ(runIn(dir, kTapejoin, {}, "d.abs\ny\ncut.abs\n\n").exitCode, 2);
}

// Both reading rules stay: tapelist stops at its trailer, tapejoin at four zeros. What a regular
// file holds behind them is looked for all the same and named on standard error, with status 2,
// in the dialogue as on the command line; the dialogue's own texts do not change. A pipe is not
// read on: what it holds behind the stop is nobody's to wait for.
TEST(CommandLine, DataBehindTheEndOfTheReadingIsNamed) {
  TempDir dir;
  dir.write("after.abs", exampleRecord() + zeros(5) + exampleRecord() + zeros(20));
  dir.write("far.abs", zeros(3) + exampleRecord() + zeros(300000) + bytes({1}));
  dir.write("clean.abs", exampleRecord() + zeros(300000));
  const std::string lines = "001000  000001  \r\n001001  000002  \r\n001002  000003  \r\n";
  const std::pair<const char*, const char*> cases[] = {
      {"after.abs", "12"}, {"far.abs", "15"}, {"clean.abs", nullptr}};
  for (const auto& [image, at] : cases) {
    std::string name = image;
    std::string listNote =
        at ? "tapelist: " + name + ": data after the trailer at byte " + at + " is not read\n" : "";
    std::string joinNote =
        at ? "tapejoin: " + name + ": records after byte " + at + " are not copied\n" : "";
    int status = at ? 2 : 0;

    RunResult check = runIn(dir, kTapelist, {"--check", image});
    EXPECT_EQ(check.err, listNote) << image;
    EXPECT_EQ(check.exitCode, status) << image;
    RunResult listed = runIn(dir, kTapelist, {image, "l.lst"});
    EXPECT_EQ(listed.err, listNote) << image;
    EXPECT_EQ(listed.exitCode, status) << image;
    EXPECT_EQ(dir.read("l.lst"), lines) << image;
    RunResult asked = runIn(dir, kTapelist, {}, name + "\nd.lst\n");
    EXPECT_EQ(asked.out, "PT/ABS File: " + name + "\r\nDump File: d.lst\r\nWorking...\r\n");
    EXPECT_EQ(asked.err, listNote) << image;
    EXPECT_EQ(asked.exitCode, status) << image;

    RunResult joined = runIn(dir, kTapejoin, {"--no-leader", "-o", "j.abs", image});
    EXPECT_EQ(joined.err, joinNote) << image;
    EXPECT_EQ(joined.exitCode, status) << image;
    EXPECT_EQ(dir.read("j.abs"), exampleRecord() + zeros(20)) << image;
    RunResult merged = runIn(dir, kTapejoin, {}, "m.abs\nn\n" + name + "\n\n");
    EXPECT_EQ(merged.out,
              "\r\nABS file merger\r\nOutput filename: m.abs\r\n"
              "Output zero leader? (Y/N) N\r\nInput file # 1 : " +
                  name +
                  "\r\nInput file # 2 : \r\nWriting trailer zeros and "
                  "finishing...\r\n");
    EXPECT_EQ(merged.err, joinNote) << image;
    EXPECT_EQ(merged.exitCode, status) << image;
  }
  // A pipe is read on to its end as the file is, with the same word and status.
  RunOptions options;
  options.workingDirectory = dir.path();
  const std::pair<std::string, std::string> piped[] = {
      {"\"$0\" --check /dev/stdin",
       "tapelist: /dev/stdin: data after the trailer at byte 12 is not read\n"},
      {"\"$1\" -o j.abs /dev/stdin",
       "tapejoin: /dev/stdin: records after byte 12 are not copied\n"},
  };
  for (const auto& [command, note] : piped) {
    RunResult result = runProgram(
        "/bin/sh", {"-c", "cat after.abs | " + command, kTapelist, kTapejoin}, "", options);
    EXPECT_EQ(result.err, note) << command;
    EXPECT_EQ(result.exitCode, 2) << command;
  }
}

TEST(CommandLine, TapejoinFailuresLeaveTheOutputAsItWas) {
  TempDir dir;
  writeImages(dir);
  dir.write("out.abs", "precious");
  ASSERT_EQ(link((dir / "sound.abs").c_str(), (dir / "hard.abs").c_str()), 0);
  const std::string sound = dir.read("sound.abs");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-o", "out.abs", "sound.abs", "missing.abs"}, "missing.abs: No such file or directory"},
      {{"-o", "out.abs", "sound.abs", "./out.abs"}, "./out.abs: is the output file"},
      {{"-o", "nodir/out.abs", "sound.abs"}, "nodir/out.abs: No such file or directory"},
      // The output has another name, which is an input: neither may be touched.
      {{"-o", "hard.abs", "bad.abs", "sound.abs"}, "sound.abs: is the output file"},
  };
  for (const auto& [args, report] : cases) {
    RunResult result = runIn(dir, kTapejoin, args);
    EXPECT_EQ(result.err, "tapejoin: " + report + "\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(dir.read("out.abs"), "precious");
    EXPECT_TRUE(dir.read("sound.abs") == sound);
  }
  // Standard output sent onto an input: refused before a byte reaches the file.
  RunOptions options;
  options.workingDirectory = dir.path();
  RunResult appended = runProgram(
      "/bin/sh", {"-c", "exec \"$0\" -o - sound.abs >> sound.abs", kTapejoin}, "", options);
  EXPECT_EQ(appended.err, "tapejoin: sound.abs: is the output file\n");
  EXPECT_TRUE(dir.read("sound.abs") == sound);
  EXPECT_EQ(dir.entries(), "bad.abs\ncut.abs\nhard.abs\nout.abs\nsound.abs\nzeros.abs\n");
}

TEST(CommandLine, HelpVersionAndUsageErrors) {
  TempDir dir;
  for (const std::string& program : {kTapelist, kTapejoin}) {
    std::string name = program.substr(program.rfind('/') + 1);
    for (const char* help : {"-h", "--help"}) {
      RunResult result = runIn(dir, program, {help});
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.out.rfind("Usage: " + name + "\n", 0), 0u) << result.out;
      EXPECT_NE(result.out.find("\n      --  "), std::string::npos) << name << ": no --";
      EXPECT_EQ(result.err, "");
    }
    for (const char* version : {"-V", "--version"}) {
      RunResult result = runIn(dir, program, {version});
      EXPECT_EQ(result.out, name + " 1.0.0\n");
      EXPECT_EQ(result.exitCode, 0);
    }
  }
  // The first line on standard error names what is wrong, the option itself where it is one.
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{kTapelist, "one.abs"}, "a tape image and a listing are needed, or --check"},
      {{kTapelist, "a", "b", "c"}, "a tape image and a listing are needed, or --check"},
      {{kTapelist, "--check"}, "--check needs a tape image"},
      {{kTapelist, "-x", "a", "b"}, "unknown option '-x'"},
      {{kTapelist, "-xV"}, "unknown option '-x'"},
      {{kTapelist, "--bogus", "a", "b"}, "unknown option '--bogus'"},
      {{kTapejoin, "in.abs"}, "an output is needed: -o OUTPUT"},
      {{kTapejoin, "-o", "out.abs"}, "at least one input is needed"},
      {{kTapejoin, "--bogus", "-o", "x", "y"}, "unknown option '--bogus'"},
      {{kTapejoin, "-xo", "f", "a"}, "unknown option '-x'"},
      {{kTapejoin, "-o"}, "option '-o' needs a file"},
      {{kTapejoin, "x.abs", "-o"}, "option '-o' needs a file"},
      {{kTapejoin, "-o", "a.abs", "x.abs", "--output=b.abs"},
       "one output only: --output is given twice"},
  };
  for (const auto& [command, why] : wrong) {
    RunResult result = runIn(dir, command[0], {command.begin() + 1, command.end()});
    std::string name = command[0].substr(command[0].rfind('/') + 1);
    EXPECT_EQ(result.exitCode, 1) << command[1];
    EXPECT_EQ(result.out, "") << command[1];
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')), name + ": " + why);
    EXPECT_NE(result.err.find("\nUsage: "), std::string::npos) << command[1];
  }
  EXPECT_EQ(dir.entries(), "");
}

// A help or version text that cannot be written is a failure, and says so where it still can.
// tapediff's failure is its status for trouble, 2, as diff has it.
TEST(CommandLine, HelpAndVersionThatCannotBeWrittenFail) {
  RunOptions options;
  options.stdoutPath = "/dev/full";
  const std::pair<std::string, int> tools[] = {
      {TAPESHOW_PATH, 1}, {kTapelist, 1},    {kTapejoin, 1},
      {TAPEMAKE_PATH, 1}, {TAPEMAP_PATH, 1}, {TAPEDIFF_PATH, 2},
  };
  for (const auto& [program, status] : tools) {
    std::string name = program.substr(program.rfind('/') + 1);
    for (const char* request : {"--help", "-V"}) {
      RunResult result = runProgram(program, {request}, "", options);
      EXPECT_EQ(result.exitCode, status) << name << " " << request;
      EXPECT_EQ(result.err, name + ": standard output: No space left on device\n");
    }
  }
}

}  // namespace

namespace {

// "-" is standard input wherever a command line reads a tape image, read as the file would be
// and named "standard input"; "./-" is the file called "-". tapeshow keeps every argument a file
// name, and a dialogue's reply "-" is a file too.
TEST(CommandLine, ADashIsStandardInputWhereATapeImageIsRead) {
  TempDir dir;
  writeImages(dir);
  const std::string bad = dir.read("bad.abs");
  const std::string sound = dir.read("sound.abs");
  dir.write("-", sound);
  const std::string tapemap = TAPEMAP_PATH, tapediff = TAPEDIFF_PATH, tapeshow = TAPESHOW_PATH;
  const std::string checksum = ": Checksum error, expected  519  got  518\n";
  const struct {
    std::string program;
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } runs[] = {
      {kTapelist, {"--check", "-"}, "", "tapelist: standard input" + checksum, 2},
      {kTapelist,
       {"--check", "./-", "-", "sound.abs"},
       "",
       "tapelist: standard input" + checksum,
       2},
      {kTapelist,
       {"-", "-"},
       "001000  000001  \r\n001001  000002  \r\n001002  000003  \r\n",
       "tapelist: standard input" + checksum,
       2},
      {tapemap, {"-", "./-"}, "", "", 2},
      {tapediff,
       {"-", "bad.abs"},
       "",
       "tapediff: standard input: 1 checksum error; compared as it loads\n"
       "tapediff: bad.abs: 1 checksum error; compared as it loads\n",
       0},
      {tapediff,
       {"-q", "sound.abs", "-"},
       "sound.abs and standard input load differently\n",
       "tapediff: standard input: 1 checksum error; compared as it loads\n",
       1},
      {tapeshow, {"-"}, "", "", 0},
  };
  for (const auto& run : runs) {
    RunResult result = runIn(dir, run.program, run.args, bad);
    std::string what = run.program + " " + run.args[0] + " " + run.args[1 % run.args.size()];
    if (!run.out.empty()) {
      EXPECT_EQ(result.out, run.out) << what;
    }
    EXPECT_EQ(result.err, run.err) << what;
    EXPECT_EQ(result.exitCode, run.status) << what;
  }
  // The lines of JSON name it so too.
  EXPECT_NE(runIn(dir, kTapelist, {"--check", "--json", "-"}, bad)
                .out.find("\"file\":\"standard input\""),
            std::string::npos);
  EXPECT_NE(runIn(dir, tapemap, {"--json", "-"}, bad).out.find("\"file\":\"standard input\""),
            std::string::npos);
  // tapemap heads standard input by that name, tapeshow reads the file "-".
  EXPECT_EQ(runIn(dir, tapemap, {"-", "./-"}, bad).out.substr(0, 25), "==> standard input <==\n1 ");
  EXPECT_EQ(runIn(dir, tapeshow, {"-"}, bad).out, runIn(dir, tapeshow, {"sound.abs"}).out);

  RunResult joined = runIn(dir, kTapejoin, {"--no-leader", "-o", "j.abs", "bad.abs", "-", "./-"},
                           exampleRecord() + zeros(4) + exampleRecord());
  EXPECT_EQ(joined.err, "tapejoin: standard input: records after byte 12 are not copied\n");
  EXPECT_EQ(joined.exitCode, 2);
  std::string soundRecords = sound.substr(5, sound.size() - 25);
  EXPECT_TRUE(dir.read("j.abs") == badRecord() + exampleRecord() + soundRecords + zeros(20));

  // Standard input that is the output is refused as the file would be.
  RunResult itself = runIn(dir, "/bin/sh", {"-c", "\"$0\" -o j.abs - < j.abs", kTapejoin});
  EXPECT_EQ(itself.err, "tapejoin: standard input: is the output file\n");
  EXPECT_EQ(itself.exitCode, 1);
  // Standard input closed at the start is a closed descriptor, not an empty tape.
  RunResult closed = runIn(dir, "/bin/sh", {"-c", "\"$0\" --check - <&-", kTapelist});
  EXPECT_EQ(closed.err, "tapelist: standard input: Bad file descriptor\n");
  EXPECT_EQ(closed.exitCode, 1);
  RunResult two = runIn(dir, tapediff, {"-", "-"}, bad);
  EXPECT_EQ(two.exitCode, 2);
  EXPECT_EQ(two.err.rfind("tapediff: standard input can be only one of the two tape images\n", 0),
            0u);

  // In the dialogues a reply "-" is the file of that name.
  RunResult asked = runIn(dir, kTapelist, {}, "-\nd.lst\n");
  EXPECT_EQ(asked.exitCode, 0);
  EXPECT_EQ(asked.err, "");
  RunResult merged = runIn(dir, kTapejoin, {}, "m.abs\nn\n-\n\n");
  EXPECT_EQ(merged.exitCode, 0);
  EXPECT_TRUE(dir.read("m.abs") == soundRecords + zeros(20));
}

}  // namespace

namespace {

// A listing never holds a zero byte and every tape image does: a target that holds one is
// refused before anything is written, whatever name reaches it, on the command line and in the
// dialogue (a "File error", and the first prompt again). A text without one is replaced.
TEST(CommandLine, AListingNeverReplacesATapeImage) {
  TempDir dir;
  writeImages(dir);
  const std::string sound = dir.read("sound.abs");
  dir.write("b.abs", sound);
  dir.write("nul.txt", std::string("text\0more", 9));
  dir.write("old.lst", "an old listing\r\n");
  ASSERT_EQ(symlink("b.abs", (dir / "link.lst").c_str()), 0);
  for (const char* target : {"b.abs", "nul.txt", "link.lst"}) {
    std::string before = dir.read(target);
    RunResult result = runIn(dir, kTapelist, {"sound.abs", target});
    EXPECT_EQ(result.err, std::string("tapelist: ") + target +
                              ": holds a tape image, not a listing; not replaced\n");
    EXPECT_EQ(result.exitCode, 1) << target;
    EXPECT_TRUE(dir.read(target) == before) << target;
  }
  RunResult asked = runIn(dir, kTapelist, {}, "sound.abs\nb.abs\nsound.abs\nnew.lst\n");
  EXPECT_EQ(asked.out,
            "PT/ABS File: sound.abs\r\nDump File: b.abs\r\nFile error\r\n"
            "PT/ABS File: sound.abs\r\nDump File: new.lst\r\nWorking...\r\n");
  EXPECT_EQ(asked.err, "tapelist: b.abs: holds a tape image, not a listing; not replaced\n");
  EXPECT_EQ(asked.exitCode, 0);  // the pass asked for again is sound
  EXPECT_TRUE(dir.read("b.abs") == sound);
  RunResult replaced = runIn(dir, kTapelist, {"sound.abs", "old.lst"});
  EXPECT_EQ(replaced.exitCode, 0);
  EXPECT_TRUE(dir.read("old.lst") == dir.read("new.lst"));
}

}  // namespace

namespace {

// Every tool whose standard output's reader goes away ends as cat does, killed by SIGPIPE with
// nothing on standard error (tapelist and tapejoin ignore the signal to learn of a listing or
// output's reader gone away, and end by it all the same); whose caller ignored SIGPIPE, each is
// told of the failed write, as cat is. (A dialogue whose console's reader goes away keeps its
// error path: Hostile.AConsoleThatCannotBeWrittenEndsTheRun.)
TEST(CommandLine, AReaderGoneAwayEndsEveryToolQuietly) {
  TempDir dir;
  std::string image;
  for (int i = 0; i < 4000; ++i)
    image += record(static_cast<std::uint16_t>(i * 27), std::vector<std::uint16_t>(27, 1));
  dir.write("big.abs", image + zeros(20));
  std::string listing;
  for (int i = 0; i < 20000; ++i)
    listing += tapecore::formatOctal6(static_cast<std::uint16_t>(i)) + "  000001\n";
  dir.write("big.lst", listing);
  const std::vector<std::string> commands[] = {
      {TAPESHOW_PATH, "big.abs"},
      {kTapelist, "big.abs", "-"},
      {kTapejoin, "-o", "-", "big.abs"},
      {TAPEMAP_PATH, "big.abs"},
      {TAPEDIFF_PATH, "big.abs", "/dev/null"},
      {TAPEMAKE_PATH, "-o", "-", "big.lst"},
  };
  RunOptions goneAway;
  goneAway.workingDirectory = dir.path();
  goneAway.closeStdoutAtStart = true;
  for (const auto& command : commands) {
    std::vector<std::string> args(command.begin() + 1, command.end());
    RunResult result = runProgram(command[0], args, "", goneAway);
    EXPECT_EQ(result.signal, SIGPIPE) << command[0] << " exit " << result.exitCode;
    EXPECT_EQ(result.err, "") << command[0];
    std::vector<std::string> ignoring = {"-c", "trap '' PIPE && exec \"$@\"", "sh"};
    ignoring.insert(ignoring.end(), command.begin(), command.end());
    result = runProgram("/bin/sh", ignoring, "", goneAway);
    EXPECT_NE(result.err.find(": standard output: Broken pipe\n"), std::string::npos)
        << command[0] << ": " << result.err;
    EXPECT_NE(result.exitCode, 0) << command[0];
  }
}

}  // namespace

namespace {

// /dev/null that cannot be opened in place of a closed standard descriptor (here for want of a
// descriptor) is named on standard error by every tool, tapeshow too, with the tool's status of
// a run not done.
// The programs carry the C++ runtime in themselves, but not its handler of an uncaught
// exception, which would bring the runtime's demangler into each one's memory: the short one of
// the programs' own stands in for it.
TEST(CommandLine, NoToolCarriesTheRuntimesLongReportOfAnUncaughtException) {
#ifdef TAPE_EMULATED
  GTEST_SKIP() << "the programs' paths name the emulator's scripts here";
#endif
  for (const char* tool : {TAPESHOW_PATH, TAPELIST_PATH, TAPEJOIN_PATH, TAPEMAKE_PATH, TAPEMAP_PATH,
                           TAPEDIFF_PATH, TAPESPLIT_PATH}) {
    std::ifstream file(tool, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(file), {}};
    ASSERT_FALSE(bytes.empty()) << tool;
    EXPECT_EQ(bytes.find("terminate called after throwing"), std::string::npos) << tool;
  }
}

TEST(CommandLine, EveryToolNamesTheNullDeviceItCannotOpen) {
#ifdef TAPE_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime needs descriptors of its own";
#endif
#ifdef TAPE_EMULATED
  GTEST_SKIP() << "the programs run under an emulator here, whose script and own files take "
                  "descriptors under the same limit";
#endif
  TempDir dir;
  const std::pair<std::string, int> tools[] = {
      {TAPESHOW_PATH, 1}, {kTapelist, 1},     {kTapejoin, 1},
      {TAPEMAP_PATH, 1},  {TAPEDIFF_PATH, 2}, {TAPEMAKE_PATH, 1},
  };
  for (const auto& [tool, status] : tools) {
    // Standard input and output closed, and no descriptor above 0 to be had.
    RunResult result =
        runIn(dir, "/bin/sh", {"-c", "exec <&- >&- && ulimit -n 1 && exec \"$0\" x.abs", tool});
    std::string name = tool.substr(tool.rfind('/') + 1);
    EXPECT_EQ(result.err, name + ": /dev/null: Too many open files\n");
    EXPECT_EQ(result.exitCode, status) << name;
  }
}

}  // namespace

namespace {

// An output named by a /proc/self/fd link to a regular file that holds more bytes than the new
// output: the file holds exactly the new output after the run, its old tail gone, whether the
// descriptor was opened for reading or for both, and whether the file has another link (so
// that it is written into rather than replaced by a new file).
TEST(CommandLine, AnOutputThroughAProcLinkLosesItsOldTail) {
  TempDir dir;
  writeImages(dir);
  dir.write("t.lst", "001000  000001\n");
  const std::string old(100000, 'x');
  const std::pair<std::string, std::vector<std::string>> tools[] = {
      {kTapejoin, {"--no-leader", "-o", "/proc/self/fd/3", "sound.abs"}},
      {TAPEMAKE_PATH, {"-o", "/proc/self/fd/3", "t.lst"}},
      {kTapelist, {"sound.abs", "/proc/self/fd/3"}},
  };
  for (const auto& [tool, args] : tools) {
    std::vector<std::string> toStandardOutput = args;
    for (std::string& arg : toStandardOutput)
      if (arg == "/proc/self/fd/3") arg = "-";
    const std::string expected = runIn(dir, tool, toStandardOutput).out;
    ASSERT_FALSE(expected.empty());
    for (const char* redirection : {"3<", "3<>"}) {
      for (bool linked : {false, true}) {
        dir.write("old", old);
        ::unlink((dir / "other").c_str());
        if (linked) {
          ASSERT_EQ(link((dir / "old").c_str(), (dir / "other").c_str()), 0);
        }
        std::vector<std::string> command = {"-c", std::string("exec \"$@\" ") + redirection + "old",
                                            "sh", tool};
        command.insert(command.end(), args.begin(), args.end());
        RunResult result = runIn(dir, "/bin/sh", command);
        std::string what = tool + " " + redirection + (linked ? " linked" : "");
        EXPECT_EQ(result.err, "") << what;
        EXPECT_EQ(result.exitCode, 0) << what;
        EXPECT_TRUE(dir.read("old") == expected) << what << ": " << dir.read("old").size();
        if (linked) {
          EXPECT_TRUE(dir.read("other") == expected) << what;
        }
      }
    }
  }
}

}  // namespace
