// tapejoin at a terminal: the leader question takes single keys without echo, and the terminal
// is given back however the program ends.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapejoin = TAPEJOIN_PATH;
const std::string kLeaderPrompt = "Output zero leader? (Y/N) ";

TEST(TapejoinTerminal, TheLeaderQuestionShowsOnlyTheAcceptedLetter) {
  TempDir dir;
  dir.write("a.abs", exampleRecord());
  PtySession session(kTapejoin, {}, dir.path());
  ASSERT_TRUE(session.waitFor("Output filename: "));
  session.type("out.abs\r");
  ASSERT_TRUE(session.waitFor(kLeaderPrompt));
  session.type("x7 \x1bOP\x1b[A\r");  // a letter, a digit, a blank, F1, Up, Enter: all ignored
  session.type("y");
  ASSERT_TRUE(session.waitFor("Input file # 1 : "));
  EXPECT_EQ(session.screen(), "\nABS file merger\nOutput filename: out.abs\n" + kLeaderPrompt +
                                  "Y\nInput file # 1 :\n");
  session.type("a.abs\r\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_EQ(dir.read("out.abs"), zeros(20) + exampleRecord() + zeros(20));
  EXPECT_TRUE(session.terminalIsSane());
}

TEST(TapejoinTerminal, ALowerCaseNIsShownInUpperCase) {
  TempDir dir;
  PtySession session(kTapejoin, {}, dir.path());
  ASSERT_TRUE(session.waitFor("Output filename: "));
  session.type("out.abs\rn\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_NE(session.screen().find(kLeaderPrompt + "N\n"), std::string::npos);
  EXPECT_EQ(dir.read("out.abs"), zeros(20));
}

// Ctrl-C, at the leader question or after inputs were copied, leaves an existing output as it
// was and no temporary file behind.
TEST(TapejoinTerminal, CtrlCLeavesTheOutputAsItWasAndGivesTheTerminalBack) {
  for (bool atLeader : {true, false}) {
    TempDir dir;
    dir.write("a.abs", exampleRecord());
    dir.write("out.abs", "precious");
    PtySession session(kTapejoin, {}, dir.path());
    ASSERT_TRUE(session.waitFor("Output filename: "));
    session.type("out.abs\r");
    ASSERT_TRUE(session.waitFor(kLeaderPrompt));
    if (!atLeader) {
      session.type("y");
      ASSERT_TRUE(session.waitFor("Input file # 1 : "));
      session.type("a.abs\r");
      ASSERT_TRUE(session.waitFor("Input file # 2 : "));
    }
    session.type("\x03");
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.signal(), SIGINT);
    EXPECT_EQ(dir.read("out.abs"), "precious");
    EXPECT_EQ(dir.entries(), "a.abs\nout.abs\n");
    EXPECT_TRUE(session.terminalIsSane());
  }
}

TEST(TapejoinTerminal, CtrlDAtTheLeaderQuestionEndsTheInput) {
  TempDir dir;
  PtySession session(kTapejoin, {}, dir.path());
  ASSERT_TRUE(session.waitFor("Output filename: "));
  session.type("out.abs\r");
  ASSERT_TRUE(session.waitFor(kLeaderPrompt));
  session.type("\x04");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.exitCode(), 1);
  EXPECT_NE(session.screen().find("Output zero leader? (Y/N)\nInput past end of file\n"),
            std::string::npos);
  EXPECT_TRUE(session.terminalIsSane());
}

// Suspended at the leader question, by the suspend key or SIGTSTP, the program gives the
// terminal back; continued, it asks again in raw mode, so that a single y answers and no Enter
// is left over to answer the first input prompt.
TEST(TapejoinTerminal, SuspendedAtTheLeaderQuestionItAsksAgainForASingleKey) {
  for (bool byKey : {true, false}) {
    TempDir dir;
    dir.write("a.abs", exampleRecord());
    PtySession session(kTapejoin, {}, dir.path());
    ASSERT_TRUE(session.waitFor("Output filename: "));
    session.type("out.abs\r");
    ASSERT_TRUE(session.waitFor(kLeaderPrompt));
    ASSERT_NO_FATAL_FAILURE(suspendAndContinue(session, byKey, "\r\x1b[J" + kLeaderPrompt));
    session.type("y");
    ASSERT_TRUE(session.waitFor("Input file # 1 : "));
    EXPECT_EQ(session.screen(), "\nABS file merger\nOutput filename: out.abs\n" + kLeaderPrompt +
                                    "Y\nInput file # 1 :\n");
    session.type("a.abs\r\r");
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(dir.read("out.abs"), zeros(20) + exampleRecord() + zeros(20)) << byKey;
    EXPECT_TRUE(session.terminalIsSane());
  }
}

// The replies of tapejoin are edited too: a wrong input name is fixed with Ctrl-W and the
// output name comes back with Up. The history keeps no repeat of the reply just before it.
TEST(TapejoinTerminal, RepliesAreEditedAndRecalled) {
  TempDir dir;
  dir.write("a.abs", exampleRecord());
  PtySession session(kTapejoin, {}, dir.path());
  ASSERT_TRUE(session.waitFor("Output filename: "));
  session.type("out.abs\rn");
  ASSERT_TRUE(session.waitFor("Input file # 1 : "));
  session.type(
      "wrong\x17"
      "a.\t\r");  // Tab completes the only name that begins so
  ASSERT_TRUE(session.waitFor("Input file # 2 : "));
  session.type("\x1b[A\r");  // Up: a.abs once more
  ASSERT_TRUE(session.waitFor("Input file # 3 : "));
  session.type("\x1b[A\x1b[A");  // a.abs twice in a row is one reply back: then out.abs
  ASSERT_TRUE(session.waitUntil([&](const std::string&) {
    return session.screen().ends_with("Input file # 3 : out.abs\n");
  })) << session.screen();
  session.type("\x15\r");  // Ctrl-U: an empty reply ends the inputs
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(dir.read("out.abs"), exampleRecord() + exampleRecord() + zeros(20));
  EXPECT_NE(session.screen().find("Input file # 1 : a.abs\nInput file # 2 : a.abs\n"),
            std::string::npos)
      << session.screen();
}

}  // namespace
