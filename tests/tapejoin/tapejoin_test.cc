// Runs the built tapejoin with piped answers and compares the transcript and the output bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapejoin = TAPEJOIN_PATH;
// The transcript is compared byte for byte, and its lines end in CR LF although the answers are
// sent with a plain LF.
const std::string kBanner = "\r\nABS file merger\r\n";
const std::string kFinishing = "Writing trailer zeros and finishing...\r\n";

// Gives all answers at once as standard input, with the directory as working directory so that
// plain names resolve there. The time limit turns a run that hangs into a timedOut result.
RunResult joinWith(const TempDir& dir, const std::string& answers) {
  RunOptions options;
  options.workingDirectory = dir.path();
  options.timeoutSeconds = 20;
  return runProgram(kTapejoin, {}, answers, options);
}

// Nothing echoes a reply that comes through a pipe, so the reply and line end expected here are
// written by tapejoin itself.
std::string outputPrompt(const std::string& reply) {
  return "Output filename: " + reply + "\r\n";
}
// Takes the letter as it is shown, in upper case, whichever case was sent.
std::string leaderPrompt(char answer) {
  std::string prompt = "Output zero leader? (Y/N) ";
  prompt.push_back(answer);
  return prompt.append("\r\n");
}
// Built by appending: g++'s -Wrestrict takes a chain of + on a 32-bit build for an overlap.
std::string inputPrompt(int n, const std::string& reply) {
  std::string prompt = "Input file # ";
  prompt.append(std::to_string(n)).append(" : ").append(reply).append("\r\n");
  return prompt;
}

// The answers are the output name, n for no leader, one input and an empty reply that ends the
// inputs. The line end after n belongs to that answer: it must not count as an empty reply to the
// first input prompt.
TEST(Tapejoin, MergesTheWorkedExample) {
  TempDir dir;
  dir.write("in.abs",
            bytes({0, 0, 1, 7, 2, 0, 0, 5, 2, 5, 0, 0, 1, 0, 3, 0, 0, 9, 3, 9, 0, 0, 0, 0, 1, 0}));
  RunResult result = joinWith(dir, "out.abs\nn\nin.abs\n\n");
  EXPECT_EQ(result.out, kBanner + outputPrompt("out.abs") + leaderPrompt('N') +
                            inputPrompt(1, "in.abs") + inputPrompt(2, "") + kFinishing);
  // The last two bytes, behind the four zeros that end the input, are not copied: the dialogue
  // says nothing of them, standard error does, and the status tells.
  EXPECT_EQ(result.exitCode, 2);
  // Byte 20 is where the four zeros start: 2 zeros, a record of 8 bytes, 2 zeros and another 8.
  EXPECT_EQ(result.err, "tapejoin: in.abs: records after byte 20 are not copied\n");
  // Two records of 8 bytes and the trailer make 36. The first record's delimiter was 7 in the
  // input and is 0 here.
  EXPECT_EQ(dir.read("out.abs"),
            bytes({1, 0, 2, 0, 0, 5, 2, 5, 1, 0, 3, 0, 0, 9, 3, 9}) + zeros(20));
}

TEST(Tapejoin, LeaderAnswersAndIgnoredKeys) {
  TempDir dir;
  dir.write("a.abs", zeros(5) + exampleRecord() + zeros(20));
  // The x, q, 7 and blank are passed over without being shown; the y is the first key that
  // answers.
  RunResult yes = joinWith(dir, "y.abs\nxq7 y\na.abs\n\n");
  EXPECT_EQ(yes.out, kBanner + outputPrompt("y.abs") + leaderPrompt('Y') + inputPrompt(1, "a.abs") +
                         inputPrompt(2, "") + kFinishing);
  EXPECT_EQ(dir.read("y.abs"), zeros(20) + exampleRecord() + zeros(20));
  joinWith(dir, "n.abs\nN\na.abs\n\n");
  EXPECT_EQ(dir.read("n.abs"), exampleRecord() + zeros(20));
}

// With no input named, the output is still made: 20 zeros of leader and 20 of trailer make 40, or
// 20 without the leader. The second run ends its inputs with a reply of blanks, which counts as
// empty.
TEST(Tapejoin, NoInputsGivesLeaderAndTrailer) {
  TempDir dir;
  joinWith(dir, "y.abs\nY\n\n");
  EXPECT_EQ(dir.read("y.abs"), zeros(40));
  joinWith(dir, "n.abs\nn\n   \n");
  EXPECT_EQ(dir.read("n.abs"), zeros(20));
}

// The same input may be named twice and is then copied twice. The zeros around the records in
// a.abs and b.abs are dropped, so the output has just one trailer, at its end.
TEST(Tapejoin, InputsAreCopiedInTheOrderNamed) {
  TempDir dir;
  const std::string a = record(0100, {1, 2}), b = record(0200, {3});
  dir.write("a.abs", a + zeros(20));
  dir.write("b.abs", zeros(3) + b);
  RunResult result = joinWith(dir, "out.abs\nn\na.abs\nb.abs\na.abs\n\n");
  EXPECT_EQ(result.out, kBanner + outputPrompt("out.abs") + leaderPrompt('N') +
                            inputPrompt(1, "a.abs") + inputPrompt(2, "b.abs") +
                            inputPrompt(3, "a.abs") + inputPrompt(4, "") + kFinishing);
  EXPECT_EQ(dir.read("out.abs"), a + b + a + zeros(20));
}

TEST(Tapejoin, RepliesLoseOnlyTheirOuterBlanks) {
  TempDir dir;
  dir.write("in, \"x\" \xc3\xa4.abs", exampleRecord());
  joinWith(dir, "   out file.abs  \nn\n  in, \"x\" \xc3\xa4.abs  \n\n");
  EXPECT_EQ(dir.read("out file.abs"), exampleRecord() + zeros(20));
  dir.write("\"in.abs\"", exampleRecord());
  // Two records here against one in the quoted file, so the output tells which files were opened:
  // 1 + 2 = 3 records. In the reply the blank before the tab goes and the tab stays, as part of
  // the name.
  dir.write("\tin.abs", exampleRecord() + exampleRecord());
  joinWith(dir, "q.abs\nn\n\"in.abs\"\n \tin.abs\n\n");  // quotation marks and tabs stay
  EXPECT_EQ(dir.read("q.abs"), exampleRecord() + exampleRecord() + exampleRecord() + zeros(20));
}

// Records that stand back to back arrive in one read and may be copied in one piece; every
// delimiter is still written as 0, and nothing else changes.
TEST(Tapejoin, RecordsBackToBackAllGetDelimiterZero) {
  TempDir dir;
  std::string in, expected;
  for (int i = 0; i < 3000; ++i) {
    // Counts run from 1 to 40, so record lengths vary from 8 to 86 bytes. Record 0 is a count of 1
    // followed by five zero bytes of delimiter, address and word; zeros inside a record must not
    // be taken for the end of the input.
    std::vector<std::uint16_t> words(1 + i % 40, static_cast<std::uint16_t>(i * 257));
    in += record(static_cast<std::uint16_t>(i), words, -1, static_cast<std::uint8_t>(i % 256));
    expected += record(static_cast<std::uint16_t>(i), words);
  }
  dir.write("in.abs", in);
  RunResult result = joinWith(dir, "out.abs\nn\nin.abs\n\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_TRUE(dir.read("out.abs") == expected + zeros(20));
}

TEST(Tapejoin, AnEmptyOutputReplyEndsAtOnce) {
  for (const std::string& reply : {std::string(""), std::string("    ")}) {
    TempDir dir;
    // The answers after the empty reply would serve a run that went on. None of them may be used:
    // no leader question appears, and in.abs is not created as a file.
    RunResult result = joinWith(dir, reply + "\ny\nin.abs\n");
    EXPECT_EQ(result.out, kBanner + outputPrompt(reply));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(dir.exists("in.abs"));
  }
}

// 5000 old bytes shrink to 32, a record of 12 and the trailer of 20; nothing of the old content
// may remain behind them.
TEST(Tapejoin, AnExistingOutputIsCutToWhatIsWritten) {
  TempDir dir;
  dir.write("out.abs", std::string(5000, 'x'));
  dir.write("a.abs", exampleRecord());
  joinWith(dir, "out.abs\nn\na.abs\n\n");
  EXPECT_EQ(dir.read("out.abs"), exampleRecord() + zeros(20));
}

TEST(Tapejoin, AnInputWithoutRecordsIsPassedOver) {
  TempDir dir;
  dir.write("zeros.abs", zeros(999));
  dir.write("a.abs", exampleRecord());
  dir.write("empty.abs", "");
  // An input without records still uses up its number, so a.abs is asked for as number 4, and the
  // status stays 0.
  RunResult result = joinWith(dir, "out.abs\nn\nempty.abs\nzeros.abs\n/dev/null\na.abs\n\n");
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.out, kBanner + outputPrompt("out.abs") + leaderPrompt('N') +
                            inputPrompt(1, "empty.abs") + "No records in this input\r\n" +
                            inputPrompt(2, "zeros.abs") + "No records in this input\r\n" +
                            inputPrompt(3, "/dev/null") + "No records in this input\r\n" +
                            inputPrompt(4, "a.abs") + inputPrompt(5, "") + kFinishing);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.read("out.abs"), exampleRecord() + zeros(20));
}

// Every failure ends the run with its phase message and a line on standard error, and leaves an
// existing output as it was.
TEST(Tapejoin, FailuresEndWithTheirPhaseMessage) {
  TempDir dir;
  dir.write("a.abs", exampleRecord());
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
  // The link's target is relative to the link's own directory, so it names the same out.abs that
  // the answers do.
  ASSERT_EQ(symlink("out.abs", (dir / "link.abs").c_str()), 0);
  // The answers sent, the whole standard output expected, and the line on standard error without
  // its "tapejoin: " prefix.
  struct Failing {
    const char* what;
    std::string answers, transcript, report;
  };
  const std::string start =
      kBanner + outputPrompt("out.abs") + leaderPrompt('Y') + inputPrompt(1, "a.abs");
  const std::string missing = ": No such file or directory\n";
  // An output that can't be opened ends the run before the leader question, though a y is waiting.
  // In the rows with a bad input, a.abs has already been accepted as number 1, and names after the
  // bad one must not be prompted for. The link row shows that the output is recognised by more
  // than its spelling.
  const Failing failing[] = {
      {"output in a missing directory", "nodir/out.abs\ny\n",
       kBanner + outputPrompt("nodir/out.abs") + "Can't open output file\r\n",
       "nodir/out.abs" + missing},
      {"output is a directory", "sub\ny\n",
       kBanner + outputPrompt("sub") + "Can't open output file\r\n", "sub: Is a directory\n"},
      {"input does not exist", "out.abs\ny\na.abs\nsampel.abs\na.abs\n\n",
       start + inputPrompt(2, "sampel.abs") + "Can't read input file\r\n", "sampel.abs" + missing},
      {"input in a missing directory", "out.abs\ny\na.abs\nnodir/b.abs\na.abs\n\n",
       start + inputPrompt(2, "nodir/b.abs") + "Can't read input file\r\n",
       "nodir/b.abs" + missing},
      {"input is a directory", "out.abs\ny\na.abs\nsub\n\n",
       start + inputPrompt(2, "sub") + "Can't read input file\r\n", "sub: Is a directory\n"},
      {"input is the output", "out.abs\ny\na.abs\nout.abs\n\n",
       start + inputPrompt(2, "out.abs") + "Can't read input file\r\n",
       "out.abs: is the output file\n"},
      {"input is the output through a link", "out.abs\ny\na.abs\n" + dir / "link.abs" + "\n\n",
       start + inputPrompt(2, dir / "link.abs") + "Can't read input file\r\n",
       dir / "link.abs" + ": is the output file\n"},
      {"input cannot be read", "out.abs\ny\na.abs\n/proc/self/mem\n\n",
       start + inputPrompt(2, "/proc/self/mem") + "An error has occurred\r\n",
       "/proc/self/mem: Input/output error\n"},
  };
  for (const Failing& f : failing) {
    // Written anew for each row, so that a row that spoils the file can't affect the next one.
    dir.write("out.abs", "precious");
    RunResult result = joinWith(dir, f.answers);
    EXPECT_EQ(result.out, f.transcript) << f.what;
    EXPECT_EQ(result.err, "tapejoin: " + f.report) << f.what;
    EXPECT_EQ(result.exitCode, 1) << f.what;
    EXPECT_FALSE(result.timedOut) << f.what;
    EXPECT_EQ(dir.read("out.abs"), "precious") << f.what;
    // A missing input or directory must not come into being through the attempt to open it.
    EXPECT_FALSE(dir.exists("nodir"));
    EXPECT_FALSE(dir.exists("sampel.abs"));
  }
}

TEST(Tapejoin, AFullDiskIsAnErrorOfTheCopy) {
  TempDir dir;
  dir.write("a.abs", exampleRecord());
  std::string big;  // several times the output buffer
  // 300000 records of 12 bytes are 3.6 million bytes. The small run writes only 20 + 12 + 20 = 52.
  for (int i = 0; i < 300000; ++i)
    big += exampleRecord();
  dir.write("big.abs", big);
  // Small: the failing write reaches the file only with the trailer. Large: during the copy.
  RunResult small = joinWith(dir, "/dev/full\ny\na.abs\n\n");
  // The finishing line is already out when the write fails, so the error message follows it; in
  // the large run the error comes instead of the prompt for a second input.
  EXPECT_EQ(small.out, kBanner + outputPrompt("/dev/full") + leaderPrompt('Y') +
                           inputPrompt(1, "a.abs") + inputPrompt(2, "") + kFinishing +
                           "An error has occurred\r\n");
  RunResult large = joinWith(dir, "/dev/full\ny\nbig.abs\n\n");
  EXPECT_EQ(large.out, kBanner + outputPrompt("/dev/full") + leaderPrompt('Y') +
                           inputPrompt(1, "big.abs") + "An error has occurred\r\n");
  EXPECT_EQ(large.err, "tapejoin: /dev/full: No space left on device\n");
  EXPECT_EQ(large.exitCode, 1);
  EXPECT_EQ(small.exitCode, 1);
}

// A read fails while the leader still waits in the buffer for a full disk: the phase message,
// then closing the output fails on its own and is named.
TEST(Tapejoin, AFailureWhileClosingOnTheFailurePathIsNamed) {
  TempDir dir;
  RunResult result = joinWith(dir, "/dev/full\ny\n/proc/self/mem\n\n");
  // The order matters: the message for the failed read comes first, then the one for the close,
  // and standard error names the two files in the same order.
  EXPECT_EQ(result.out, kBanner + outputPrompt("/dev/full") + leaderPrompt('Y') +
                            inputPrompt(1, "/proc/self/mem") +
                            "An error has occurred\r\nDisk full\r\n");
  EXPECT_EQ(result.err,
            "tapejoin: /proc/self/mem: Input/output error\ntapejoin: /dev/full: No space left on "
            "device\n");
  EXPECT_EQ(result.exitCode, 1);
}

TEST(Tapejoin, TheEndOfConsoleInputStopsAndLeavesNoOutput) {
  TempDir dir;
  dir.write("a.abs", exampleRecord());
  // Input ends at each of the three kinds of prompt in turn: output name, leader, input name. The
  // transcripts stop right behind the open prompt, and the line end that tapejoin then writes is
  // added in the comparison.
  const std::pair<std::string, std::string> cases[] = {
      {"", kBanner + "Output filename: "},
      {"out.abs\n", kBanner + outputPrompt("out.abs") + "Output zero leader? (Y/N) "},
      {"out.abs\nxy\na.abs\n", kBanner + outputPrompt("out.abs") + leaderPrompt('Y') +
                                   inputPrompt(1, "a.abs") + "Input file # 2 : "},
  };
  for (const auto& [answers, transcript] : cases) {
    RunResult result = joinWith(dir, answers);
    EXPECT_EQ(result.out, transcript + "\r\nInput past end of file\r\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.timedOut);
  }
  // Holds for the third case too, where a.abs had been accepted before the answers ran out.
  EXPECT_FALSE(dir.exists("out.abs"));
  EXPECT_EQ(dir.entries(), "a.abs\n");  // nor any temporary file
}

}  // namespace
