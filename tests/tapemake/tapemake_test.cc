// Runs the built tapemake on texts and compares the image it writes, its messages and status.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapemake = TAPEMAKE_PATH;

RunResult make(const TempDir& dir, const std::vector<std::string>& args,
               const std::string& input = "") {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram(kTapemake, args, input, options);
}

// tapelist's listing of the worked example and of a record of two words at 177777, CR LF.
const std::string kListing =
    "001000  000001  \r\n"
    "001001  000002  \r\n"
    "001002  000003  \r\n"
    "177777  040502  AB\r\n"
    "200000  000012  \r\n";
const std::string kImage = exampleRecord() + record(0177777, {040502, 012});

TEST(Tapemake, BuildsTheImageOfAListing) {
  TempDir dir;
  dir.write("t.lst", kListing);
  RunResult result = make(dir, {"-o", "t.abs", "t.lst"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(dir.read("t.abs") == zeros(20) + kImage + zeros(20));
}

// Lines short and long, their line feeds before, within and after the length of a listing's
// line, each ending where its line feed is: the words and the number of a wrong line show it.
TEST(Tapemake, EachLineEndsAtItsLineFeed) {
  TempDir dir;
  const std::string text =
      "1 1\n2 2\n3 3\n4 4\n5 5\n"
      "000006  000006  \n"
      "000007  000007  a\r\n"
      "000010  000010  ab\r\n"
      "000011  000011  abc\r\n";
  dir.write("t.lst", text);
  EXPECT_EQ(make(dir, {"-o", "t.abs", "t.lst"}).exitCode, 0);
  EXPECT_TRUE(dir.read("t.abs") ==
              zeros(20) + record(1, {1, 2, 3, 4, 5, 6, 7, 010, 011}) + zeros(20));
  dir.write("t.lst", text + "000012  00001x  ab\r\n");
  EXPECT_EQ(make(dir, {"-o", "t.abs", "t.lst"}).err,
            "tapemake: t.lst:10: not an address and a word in octal\n");
}

TEST(Tapemake, ReadsStandardInputAndWritesStandardOutput) {
  TempDir dir;
  std::string lf = "001000 1\n1001 2\n001002 3 # a comment after the word\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "-"}, std::vector<std::string>{"-o", "-", "-"}}) {
    RunResult result = make(dir, args, lf);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out == zeros(20) + exampleRecord() + zeros(20));
  }
  // The last line needs no line feed; an empty text gives leader and trailer only.
  EXPECT_TRUE(make(dir, {"-o", "-"}, "001000 1\n1001 2\n001002 3").out ==
              zeros(20) + exampleRecord() + zeros(20));
  EXPECT_TRUE(make(dir, {"-o", "-"}, "").out == zeros(40));
}

TEST(Tapemake, SkipsBlankLinesAndComments) {
  TempDir dir;
  RunResult result =
      make(dir, {"--no-leader", "-o", "-"},
           "# the worked example\r\n\r\n   \n001000 1\n\t# between\n1001 2\n\n1002 3\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(result.out == exampleRecord() + zeros(20));
}

TEST(Tapemake, WordsPerRecordAndNoLeader) {
  TempDir dir;
  dir.write("t.lst", kListing);
  const std::pair<std::string, std::string> cases[] = {
      {"1", record(01000, {1}) + record(01001, {2}) + record(01002, {3}) +
                record(0177777, {040502}) + record(0, {012})},
      {"2", record(01000, {1, 2}) + record(01002, {3}) + record(0177777, {040502, 012})},
      {"255", kImage},
  };
  for (const auto& [words, image] : cases) {
    RunResult result = make(dir, {"--no-leader", "--words", words, "-o", "-", "t.lst"});
    EXPECT_EQ(result.exitCode, 0) << words;
    EXPECT_TRUE(result.out == image + zeros(20)) << words;
    EXPECT_TRUE(make(dir, {"--no-leader", "-w" + words, "-o-", "t.lst"}).out == result.out);
  }
}

// The texts are one text: a record goes on into the next file when its addresses do.
TEST(Tapemake, TextsFollowOneAnother) {
  TempDir dir;
  dir.write("a.lst", "001000 1\n001001 2\n");
  dir.write("b.lst", "001002 3\n");
  dir.write("c.lst", "000005 7\n");
  RunResult result = make(dir, {"--no-leader", "-o", "out.abs", "a.lst", "b.lst", "c.lst"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(dir.read("out.abs") == exampleRecord() + record(5, {7}) + zeros(20));
}

TEST(Tapemake, AWrongLineIsNamedAndTheOutputKeptAsItWas) {
  TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"001000 1\n001001\n", "t.lst:2: not an address and a word in octal"},
      {"\n\n# x\n1 200000\r\n", "t.lst:4: word 200000 is above 177777"},
      {"1 1\n200376  000001  \r\n", "t.lst:2: address 200376 is above 200375"},
      {"1 1\n2 2\n1234567 1", "t.lst:3: more than six octal digits"},
      {"COUNT = 000003   ADDRESS = 001000\n", "t.lst:1: not an address and a word in octal"},
  };
  for (const auto& [text, message] : cases) {
    dir.write("t.lst", text);
    dir.write("out.abs", "earlier");
    RunResult result = make(dir, {"-o", "out.abs", "t.lst"});
    EXPECT_EQ(result.exitCode, 1) << text;
    EXPECT_EQ(result.err, "tapemake: " + message + "\n");
    EXPECT_EQ(dir.read("out.abs"), "earlier");
  }
  EXPECT_EQ(dir.entries(), "out.abs\nt.lst\n");
  RunResult piped = make(dir, {"-o", "new.abs"}, "1 1\nx\n");
  EXPECT_EQ(piped.err, "tapemake: standard input:2: not an address and a word in octal\n");
  EXPECT_FALSE(dir.exists("new.abs"));
}

// A line is wrong at its first wrong byte or its seventh digit, and told there, however much of
// it is still to come: a text with no end (/dev/zero, a line of digits from a pipe that never
// closes, a high word before an endless rest) ends the run at once, as a line does whose
// seventh digit comes before a wrong byte.
TEST(Tapemake, AWrongLineIsToldWithoutReadingOn) {
  TempDir dir;
  const std::pair<std::string, std::string> runs[] = {
      {"exec \"$0\" -o z.abs /dev/zero", "/dev/zero:1: not an address and a word in octal"},
      {"yes 1 | tr -d '\\n' | exec \"$0\" -o z.abs -",
       "standard input:1: more than six octal digits"},
      {"{ printf '1 1\\n0 00'; yes 7 | tr -d '\\n'; } | exec \"$0\" -o z.abs -",
       "standard input:2: more than six octal digits"},
      {"{ printf '1 200000 '; yes x; } | exec \"$0\" -o z.abs -",
       "standard input:1: word 200000 is above 177777"},
      {"printf '1234567x 1\\n' | exec \"$0\" -o z.abs -",
       "standard input:1: more than six octal digits"},
  };
  for (const auto& [command, message] : runs) {
    RunOptions options;
    options.workingDirectory = dir.path();
    options.timeoutSeconds = 10;
    RunResult result = runProgram("/bin/sh", {"-c", command, kTapemake}, "", options);
    EXPECT_FALSE(result.timedOut) << command;
    EXPECT_EQ(result.err, "tapemake: " + message + "\n");
    EXPECT_EQ(result.exitCode, 1) << command;
  }
  EXPECT_EQ(dir.entries(), "");
}

// A wrong line is the one failure told: the output, whose leader a device written in place could
// not take, is closed without another word.
TEST(Tapemake, FilesThatCannotBeReadOrWritten) {
  TempDir dir;
  dir.write("t.lst", kListing);
  dir.write("bad.lst", "1 1\nbad\n");
  dir.write("out.abs", "earlier");
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-o", "out.abs", "t.lst", "missing.lst"}, "missing.lst: No such file or directory"},
      {{"-o", "out.abs", "."}, ".: Is a directory"},
      {{"-o", "nodir/out.abs", "t.lst"}, "nodir/out.abs: No such file or directory"},
      {{"-o", ".", "t.lst"}, ".: Is a directory"},
      {{"-o", "/dev/full", "t.lst"}, "/dev/full: No space left on device"},
      {{"-o", "/dev/full", "bad.lst"}, "bad.lst:2: not an address and a word in octal"},
  };
  for (const auto& [args, message] : cases) {
    RunResult result = make(dir, args);
    EXPECT_EQ(result.exitCode, 1) << message;
    EXPECT_EQ(result.err, "tapemake: " + message + "\n");
  }
  EXPECT_EQ(dir.read("out.abs"), "earlier");
  EXPECT_EQ(dir.entries(), "bad.lst\nout.abs\nt.lst\n");
}

// A text that is the output's own file, by any name or through standard input or output, is
// refused before a byte is written: the image would replace or extend the listing it is made
// from. Standard input closed at the start is no text either, and the output stays as it was.
TEST(Tapemake, AnOutputThatIsItsOwnTextIsRefused) {
  TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"\"$0\" -o t.lst t.lst", "t.lst: is the output file"},
      {"ln -s t.lst link && \"$0\" -o link t.lst", "t.lst: is the output file"},
      {"\"$0\" -o - t.lst >>t.lst", "t.lst: is the output file"},
      {"\"$0\" -o t.lst <t.lst", "standard input: is the output file"},
      {"\"$0\" -o t.lst <&-", "standard input: Bad file descriptor"},
  };
  for (const auto& [command, message] : cases) {
    dir.write("t.lst", kListing);
    RunOptions options;
    options.workingDirectory = dir.path();
    RunResult result = runProgram("/bin/sh", {"-c", command, kTapemake}, "", options);
    EXPECT_EQ(result.exitCode, 1) << command;
    EXPECT_EQ(result.err, "tapemake: " + message + "\n") << command;
    EXPECT_EQ(dir.read("t.lst"), kListing) << command;
    std::remove((dir.path() + "/link").c_str());
  }
  EXPECT_EQ(dir.entries(), "t.lst\n");
}

TEST(Tapemake, HelpVersionAndUsageErrors) {
  TempDir dir;
  for (const char* help : {"-h", "--help"}) {
    RunResult result = make(dir, {help});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(
        result.out.rfind("Usage: tapemake [--words N] [--no-leader] -o OUTPUT [FILE...]\n", 0), 0u);
  }
  EXPECT_EQ(make(dir, {"--version"}).out, "tapemake 1.0.0\n");
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"t.lst"},
                                                {"-o"},
                                                {"--words", "0", "-o", "x"},
                                                {"--words", "256", "-o", "x"},
                                                {"--words", "2x", "-o", "x"},
                                                {"--bogus", "-o", "x"}}) {
    RunResult result = make(dir, wrong, "1 1\n");
    EXPECT_EQ(result.exitCode, 1) << wrong[0];
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("Usage: tapemake"), std::string::npos) << result.err;
  }
  EXPECT_EQ(dir.entries(), "");
}

}  // namespace
