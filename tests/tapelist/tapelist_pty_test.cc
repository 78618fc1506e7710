// tapelist at a terminal: its line editor, the screen it leaves, and the terminal given back.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <string>

#include "tests/support/pty_session.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapelist = TAPELIST_PATH;
const std::string kClear = "\x1b[H\x1b[2J";
const std::string kExampleLines = "001000  000001  \r\n001001  000002  \r\n001002  000003  \r\n";

bool waitForScreen(PtySession& session, const std::string& expected) {
  return session.waitUntil([&](const std::string&) { return session.screen() == expected; });
}

void answer(PtySession& session, const std::string& prompt, const std::string& keys) {
  ASSERT_TRUE(session.waitFor(prompt)) << session.output();
  session.type(keys);
}

TEST(TapelistTerminal, ClearsTheScreenAtTheTrailer) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "t.abs\r");
  answer(session, "Dump File: ", "t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.exitCode(), 0);
  const std::string& out = session.output();
  ASSERT_NE(out.find("Working..."), std::string::npos);
  EXPECT_NE(out.find(kClear, out.find("Working...")), std::string::npos);
  EXPECT_EQ(session.screen(), "");
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
  EXPECT_TRUE(session.terminalIsSane());
}

TEST(TapelistTerminal, UnexpectedEndStaysOnTheScreen) {
  TempDir dir;
  dir.write("t.abs", exampleRecord());
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "t.abs\r");
  answer(session, "Dump File: ", "t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.output().find(kClear), std::string::npos);
  EXPECT_EQ(session.screen(), "PT/ABS File: t.abs\nDump File: t.lst\nWorking...\nUnexpected end\n");
}

TEST(TapelistTerminal, EditsTheReplyAsItIsTyped) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  // "t.abx", Backspace, "s"; then "Xt.lt", Home, Delete, End, Left, "s", Insert and F5 (ignored).
  answer(session, "PT/ABS File: ", "t.abx\x7fs");
  EXPECT_TRUE(waitForScreen(session, "PT/ABS File: t.abs\n")) << session.screen();
  session.type("\r");
  answer(session, "Dump File: ", "Xt.lt\x1b[H\x1b[3~\x1b[F\x1b[Ds\x1b[2~\x1b[15~\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
  EXPECT_FALSE(dir.exists("Xt.lt"));
}

TEST(TapelistTerminal, RefusesTheCharacterAfterThe255th) {
  TempDir dir;
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", std::string(300, 'a'));
  ASSERT_TRUE(session.waitFor("\a"));
  session.type("\r");
  answer(session, "Dump File: ", "l.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_TRUE(dir.exists(std::string(255, 'a')));  // created empty by the reader
  EXPECT_EQ(std::count(session.output().begin(), session.output().end(), '\a'), 45);
}

TEST(TapelistTerminal, KeysTypedAheadAreKept) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  session.type("t.abs\rt.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
}

TEST(TapelistTerminal, CtrlCEndsAtOnceAndGivesTheTerminalBack) {
  TempDir dir;
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "abc\x03");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.signal(), SIGINT);
  EXPECT_EQ(session.output().find("Input past end"), std::string::npos);
  EXPECT_FALSE(dir.exists("abc"));
  EXPECT_TRUE(session.terminalIsSane());
}

TEST(TapelistTerminal, CtrlDOnAnEmptyLineEndsTheInput) {
  TempDir dir;
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "\x04");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_EQ(session.screen(), "PT/ABS File:\nInput past end of file\n");
  EXPECT_TRUE(session.terminalIsSane());
}

TEST(TapelistTerminal, ASignalAtAPromptGivesTheTerminalBack) {
  for (int signal : {SIGTERM, SIGHUP}) {
    TempDir dir;
    PtySession session(kTapelist, {}, dir.path());
    answer(session, "PT/ABS File: ", "half");
    ASSERT_TRUE(waitForScreen(session, "PT/ABS File: half\n"));
    session.sendSignal(signal);
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.signal(), signal);
    EXPECT_TRUE(session.terminalIsSane());
  }
}

}  // namespace
