// Runs the built tapelist with piped answers and compares the console transcript, the listing
// and the exit status exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapelist = TAPELIST_PATH;
const std::string kTapePrompt = "PT/ABS File: ";
const std::string kListingPrompt = "Dump File: ";
const std::string kExampleLines = "001000  000001  \r\n001001  000002  \r\n001002  000003  \r\n";

RunResult listWith(const TempDir& dir, const std::string& answers) {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram(kTapelist, {}, answers, options);
}

// The transcript of a pass that names both files: prompts with their echoed replies.
std::string asked(const std::string& tape, const std::string& listing) {
  return kTapePrompt + tape + "\r\n" + kListingPrompt + listing + "\r\n";
}

TEST(Tapelist, ListsATapeImage) {
  TempDir dir;
  dir.write("t.abs", zeros(7) + exampleRecord() + zeros(20));
  RunResult result = listWith(dir, "t.abs\nt.lst\n");
  EXPECT_EQ(result.out, asked("t.abs", "t.lst") + "Working...\r\n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
}

TEST(Tapelist, ReportsChecksumsAndTheEndOnTheConsole) {
  TempDir dir;
  std::string bad = exampleRecord();
  bad.back() = 0x07;
  dir.write("bad.abs", bad + zeros(20));
  dir.write("cut.abs", exampleRecord());
  RunResult result = listWith(dir, "bad.abs\nbad.lst\n");
  EXPECT_EQ(result.out, asked("bad.abs", "bad.lst") +
                            "Working...\r\nChecksum error, expected  519  got  518 \r\n");
  EXPECT_EQ(result.exitCode, 2);  // done, but the tape image is damaged
  EXPECT_EQ(dir.read("bad.lst"), kExampleLines);
  result = listWith(dir, "cut.abs\ncut.lst\n");
  EXPECT_EQ(result.out, asked("cut.abs", "cut.lst") + "Working...\r\nUnexpected end\r\n");
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_EQ(dir.read("cut.lst"), kExampleLines);
}

TEST(Tapelist, AnEmptyFirstReplyEndsAtOnce) {
  for (const std::string& reply : {std::string(""), std::string("   "), std::string("\"\"")}) {
    TempDir dir;
    RunResult result = listWith(dir, reply + "\nnever.lst\n");
    EXPECT_EQ(result.out, kTapePrompt + reply + "\r\n") << reply;
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(dir.exists("never.lst"));
  }
}

TEST(Tapelist, RepliesWithTextAfterTheNameAreAskedAgain) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  RunResult result = listWith(dir, "t.abs,x.lst\n\"t.abs\" more\nt.abs\na,b\nt.lst\n");
  EXPECT_EQ(result.out, kTapePrompt + "t.abs,x.lst\r\nRedo from start\r\n" + kTapePrompt +
                            "\"t.abs\" more\r\nRedo from start\r\n" + kTapePrompt + "t.abs\r\n" +
                            kListingPrompt + "a,b\r\nRedo from start\r\n" + kListingPrompt +
                            "t.lst\r\nWorking...\r\n");
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
  EXPECT_FALSE(dir.exists("x.lst"));
}

TEST(Tapelist, NamesAreTakenAsTheUserWroteThem) {
  TempDir dir;
  const std::string odd = "  a, b \xc3\xa4  ";  // blanks, a comma, non-ASCII
  dir.write(odd, exampleRecord() + zeros(20));
  RunResult result = listWith(dir, "\"" + odd + "\"\n   with \"blanks\".lst   \n");
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(dir.read("with \"blanks\".lst"), kExampleLines);

  // A reply of 255 bytes is a name; a longer one is never cut down to some other file's name.
  const std::string longName(255, 'n');
  dir.write(longName, "keep");
  dir.write("t.abs", exampleRecord() + zeros(20));
  result = listWith(dir, "t.abs\n" + longName + "tail\n" + longName + "\n");
  EXPECT_NE(result.out.find("Dump File: " + longName +
                            "tail\r\nRedo from start\r\nDump File: " + longName + "\r\nWorking..."),
            std::string::npos);
  EXPECT_EQ(dir.read(longName), kExampleLines);
  result = listWith(dir, std::string(300, 't') + "\n\n");
  EXPECT_NE(result.out.find("Redo from start\r\nPT/ABS File: \r\n"), std::string::npos);
}

// A control character in a piped reply is part of the name, but the console and standard error
// show it in caret notation, so that no reply can send an escape sequence to the terminal. C1
// controls count, UTF-8 encoded or as lone bytes; printable UTF-8 stays as it is.
TEST(Tapelist, ControlCharactersOfARepliedNameAreShownVisibly) {
  const std::pair<std::string, std::string> cases[] = {
      {"ctl\x01\x1b[31m.abs", "ctl^A^[[31m.abs"},
      {"z\x9b"
       "2Jz.abs",
       "zM-^[2Jz.abs"},  // a lone byte 0x9B
      {"z\xc2\x9b"
       "2Jz.abs",
       "zM-^[2Jz.abs"},                                                // U+009B in UTF-8
      {"caf\xc3\xa9\xe6\x97\xa5.abs", "caf\xc3\xa9\xe6\x97\xa5.abs"},  // e acute, a CJK character
      {"\xc4\x81\xe2\x80\x9c.abs",
       "\xc4\x81\xe2\x80\x9c.abs"},  // continuation bytes 0x81, 0x80, 0x9C
  };
  for (const auto& [name, shown] : cases) {
    TempDir dir;
    RunResult result = listWith(dir, name + "\nx.lst\n\n");
    EXPECT_EQ(result.out, asked(shown, "x.lst") + "File error\r\n" + kTapePrompt + "\r\n") << shown;
    EXPECT_EQ(result.err, "tapelist: " + shown + ": No such file or directory\n");
  }
}

// A mistyped name is a failure to open, not a new empty tape image reported as damaged.
TEST(Tapelist, AMissingTapeImageIsAFileError) {
  TempDir dir;
  RunResult result = listWith(dir, "sampel.abs\nnew.lst\n\n");
  EXPECT_EQ(result.out, asked("sampel.abs", "new.lst") + "File error\r\n" + kTapePrompt + "\r\n");
  EXPECT_EQ(result.err, "tapelist: sampel.abs: No such file or directory\n");
  EXPECT_EQ(result.exitCode, 1);  // an empty first reply after a failure: the job was not done
  EXPECT_FALSE(dir.exists("sampel.abs"));
  EXPECT_FALSE(dir.exists("new.lst"));
}

// Every failed file operation shows "File error" and starts the dialogue over; the second pass
// here lists the example so that the restart is seen to work.
TEST(Tapelist, FailedFileOperationsStartOver) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0777), 0);
  ASSERT_EQ(symlink("t.abs", (dir / "soft").c_str()), 0);
  ASSERT_EQ(link((dir / "t.abs").c_str(), (dir / "hard").c_str()), 0);
  std::string big;
  for (int i = 0; i < 30000; ++i)
    big += exampleRecord();
  dir.write("big.abs", big + zeros(20));
  struct Failing {
    std::string tape, listing;
    bool working;        // both files opened before the failure
    std::string report;  // the line on standard error
  };
  const std::string itself = ": is the tape image itself\n";
  const Failing failing[] = {
      {"t.abs", "", false, "'': No such file or directory\n"},  // an empty listing name
      {"nodir/t.abs", "never.lst", false, "nodir/t.abs: No such file or directory\n"},
      {"sub", "never.lst", false, "sub: Is a directory\n"},  // a directory as the tape image
      {"t.abs", "sub", false, "sub: Is a directory\n"},      // a directory as the listing
      {"t.abs", "nodir/x.lst", false, "nodir/x.lst: No such file or directory\n"},
      {"t.abs", "t.abs", false, "t.abs" + itself},  // the listing is the tape image...
      {"t.abs", "./t.abs", false, "./t.abs" + itself},
      {"t.abs", dir / "t.abs", false, dir / "t.abs" + itself},  // ...by its full path
      {"t.abs", "soft", false, "soft" + itself},                // ...through a link
      {"t.abs", "hard", false, "hard" + itself},
      // A write failure when the listing is closed, and during the scan.
      {"t.abs", "/dev/full", true, "/dev/full: No space left on device\n"},
      {"big.abs", "/dev/full", true, "/dev/full: No space left on device\n"},
      {"/proc/self/mem", "x.lst", true, "/proc/self/mem: Input/output error\n"},  // a read failure
  };
  for (const Failing& f : failing) {
    RunResult result = listWith(dir, f.tape + "\n" + f.listing + "\nt.abs\nok.lst\n\n");
    std::string expected = asked(f.tape, f.listing) + (f.working ? "Working...\r\n" : "") +
                           "File error\r\n" + asked("t.abs", "ok.lst") + "Working...\r\n";
    EXPECT_EQ(result.out, expected) << f.tape << " / " << f.listing;
    EXPECT_EQ(result.err, "tapelist: " + f.report);
    EXPECT_EQ(result.exitCode, 0);  // the pass after the failure finished
    EXPECT_EQ(dir.read("ok.lst"), kExampleLines) << f.tape << " / " << f.listing;
    EXPECT_EQ(dir.read("t.abs"), exampleRecord() + zeros(20)) << "the tape image was changed";
    EXPECT_FALSE(dir.exists("nodir"));
  }
  EXPECT_FALSE(dir.exists("never.lst"));  // no listing is opened before its tape image
}

TEST(Tapelist, TheEndOfConsoleInputStopsTheDialogue) {
  TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"", kTapePrompt},
      {"t.abs\n", kTapePrompt + "t.abs\r\n" + kListingPrompt},
      {"t.abs\n\n", asked("t.abs", "") + "File error\r\n" + kTapePrompt},
  };
  for (const auto& [answers, transcript] : cases) {
    RunResult result = listWith(dir, answers);
    EXPECT_EQ(result.out, transcript + "\r\nInput past end of file\r\n");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.timedOut);
  }
}

TEST(Tapelist, DeviceNamesBehaveAsFiles) {
  TempDir dir;
  RunResult result = listWith(dir, "/dev/null\nx.lst\n");
  EXPECT_EQ(result.out, asked("/dev/null", "x.lst") + "Working...\r\nUnexpected end\r\n");
  EXPECT_EQ(result.exitCode, 2);
  dir.write("t.abs", exampleRecord() + zeros(20));
  result = listWith(dir, "t.abs\n/dev/null\n");
  EXPECT_EQ(result.out, asked("t.abs", "/dev/null") + "Working...\r\n");
}

}  // namespace
