// tapelist at a terminal: its line editor, the screen it leaves, and the terminal given back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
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

// Waits until `text` has been written `times` times in all.
bool waitForCount(PtySession& session, const std::string& text, std::size_t times) {
  return session.waitUntil([&](const std::string& out) {
    std::size_t count = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
      ++count;
    return count >= times;
  });
}

// Waits until the dialogue asks again after a File error. The prompt of a reply is drawn again
// at every key, so the new prompt is known by the report above it: a key typed sooner could
// meet the terminal before the editor has it.
bool waitForPromptAfterError(PtySession& session) {
  return session.waitUntil([&](const std::string&) {
    return session.screen().find("No such file or directory\nPT/ABS File:") != std::string::npos;
  });
}

std::set<std::string> namesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    names.insert(entry.path().filename().string());
  return names;
}

const std::string kUp = "\x1b[A";
const std::string kLeft = "\x1b[D";
const std::string kHome = "\x1b[H";
const std::string kDelete = "\x1b[3~";

// Also when a "File error" came before: the clean pass that follows ends with status 0 and
// clears the screen, the failure's lines with it.
TEST(TapelistTerminal, ClearsTheScreenAtTheTrailer) {
  for (bool failedBefore : {false, true}) {
    TempDir dir;
    dir.write("t.abs", exampleRecord() + zeros(20));
    PtySession session(kTapelist, {}, dir.path());
    if (failedBefore) {
      answer(session, "PT/ABS File: ", "t.abs\r");
      answer(session, "Dump File: ", "nodir/t.lst\r");
      ASSERT_TRUE(waitForPromptAfterError(session)) << session.screen();
    }
    ASSERT_TRUE(waitForCount(session, "PT/ABS File: ", 1));
    session.type("t.abs\r");
    ASSERT_TRUE(session.waitUntil([&](const std::string&) {
      return session.screen().find(std::string(failedBefore ? "directory\n" : "") +
                                   "PT/ABS File: t.abs\nDump File:") != std::string::npos;
    })) << session.screen();
    session.type("t.lst\r");
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.exitCode(), 0) << failedBefore;
    const std::string& out = session.output();
    ASSERT_NE(out.rfind("Working..."), std::string::npos);
    EXPECT_NE(out.find(kClear, out.rfind("Working...")), std::string::npos) << failedBefore;
    EXPECT_EQ(session.screen(), "") << failedBefore;
    EXPECT_EQ(dir.read("t.lst"), kExampleLines);
    EXPECT_TRUE(session.terminalIsSane());
  }
}

// The screen is cleared at the trailer only after a scan that showed nothing: a checksum error
// shown on the way stays to be read.
TEST(TapelistTerminal, AChecksumErrorStaysOnTheScreenAtTheTrailer) {
  TempDir dir;
  std::string bad = exampleRecord();
  bad.back() = 0x07;
  dir.write("t.abs", bad + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "t.abs\r");
  answer(session, "Dump File: ", "t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.exitCode(), 2);
  EXPECT_EQ(session.output().find(kClear), std::string::npos);
  EXPECT_EQ(session.screen(),
            "PT/ABS File: t.abs\nDump File: t.lst\nWorking...\n"
            "Checksum error, expected  519  got  518\n");
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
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
  dir.write(std::string(255, 'a'), exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", std::string(300, 'a'));
  ASSERT_TRUE(session.waitFor("\a"));
  session.type("\r");
  answer(session, "Dump File: ", "l.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(dir.read("l.lst"), kExampleLines);  // the name was the first 255 characters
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
  // ^C as the terminal echoes it, with no line end: the shell writes its own.
  EXPECT_TRUE(session.output().ends_with("abc^C")) << session.output();
  EXPECT_EQ(session.output().find("Input past end"), std::string::npos);
  EXPECT_FALSE(dir.exists("abc"));
  EXPECT_TRUE(session.terminalIsSane());
  // With the cursor inside the reply, ^C comes after the whole reply, which stays readable; on
  // a reply that wraps, after its last row.
  const std::pair<std::string, std::string> replies[] = {
      {"abcdef", "PT/ABS File: abcdef^C\n"},
      {std::string(80, 'x'),
       "PT/ABS File: " + std::string(67, 'x') + "\n" + std::string(13, 'x') + "^C\n"},
  };
  for (const auto& [reply, screen] : replies) {
    PtySession inside(kTapelist, {}, dir.path());
    answer(inside, "PT/ABS File: ", reply + "\x1b[D\x1b[D\x1b[D\x1b[H\x1b[C\x03");
    ASSERT_TRUE(inside.waitExit());
    EXPECT_EQ(inside.signal(), SIGINT);
    EXPECT_EQ(inside.screen(), screen);
  }
}

TEST(TapelistTerminal, CtrlDOnAnEmptyLineEndsTheInput) {
  TempDir dir;
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "\x04");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.exitCode(), 1);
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

// The program stops at the suspend key and at SIGTSTP from outside with the terminal given back;
// continued, it draws the prompt and the reply so far again and edits the next keys in raw mode.
// A second stop is like the first.
TEST(TapelistTerminal, SuspendedAtAPromptItComesBackToTheReply) {
  for (bool byKey : {true, false}) {
    TempDir dir;
    dir.write("t.abs", exampleRecord() + zeros(20));
    PtySession session(kTapelist, {}, dir.path());
    answer(session, "PT/ABS File: ", "t.bs");
    ASSERT_TRUE(waitForScreen(session, "PT/ABS File: t.bs\n"));
    ASSERT_NO_FATAL_FAILURE(suspendAndContinue(session, byKey, "PT/ABS File: t.bs"));
    ASSERT_NO_FATAL_FAILURE(suspendAndContinue(session, byKey, "PT/ABS File: t.bs"));
    session.type(kLeft + kLeft + "a\r");
    answer(session, "Dump File: ", "t.lst\r");
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(dir.read("t.lst"), kExampleLines) << byKey;
    EXPECT_EQ(namesIn(dir), (std::set<std::string>{"t.abs", "t.lst"}));
    EXPECT_TRUE(session.terminalIsSane());
  }
}

// Standard input is the terminal, standard output a pipe: the reply is still edited, and the
// editor's screen reaches the terminal through the pipe, shown once.
TEST(TapelistTerminal, EditsWhenOnlyStandardInputIsATerminal) {
  TempDir dir;
  dir.write("t.abs", exampleRecord());
  PtySession session("/bin/sh", {"-c", kTapelist + " | cat"}, dir.path());
  answer(session, "PT/ABS File: ", "t.bs" + kLeft + kLeft + "a\r");
  answer(session, "Dump File: ", "t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.screen(), "PT/ABS File: t.abs\nDump File: t.lst\nWorking...\nUnexpected end\n");
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"t.abs", "t.lst"}));
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
  EXPECT_TRUE(session.terminalIsSane());
}

// A new size while an escape sequence trickles in interrupts the wait for its rest, which must
// go on: Left is still Left, and no "[D" becomes part of the reply.
TEST(TapelistTerminal, ASignalInTheMiddleOfAnEscapeSequenceDoesNotCutIt) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "t.bs");
  ASSERT_TRUE(waitForScreen(session, "PT/ABS File: t.bs\n"));
  session.type("\x1b");
  usleep(20000);
  session.resize(24, 70);
  usleep(20000);
  session.type("[D");
  usleep(20000);
  session.type(kLeft + "a\r");
  answer(session, "Dump File: ", "t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"t.abs", "t.lst"}));
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
}

// Ctrl-Z stops the whole job, the shell and cat with tapelist, as the terminal's own suspend key
// would: a shell sees the job stop only when every process in it has.
TEST(TapelistTerminal, CtrlZInAPipelineStopsTheWholeJob) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session("/bin/sh", {"-c", kTapelist + " | cat"}, dir.path());
  answer(session, "PT/ABS File: ", "t.bs");
  ASSERT_TRUE(waitForScreen(session, "PT/ABS File: t.bs\n"));
  session.type("\x1a");
  ASSERT_TRUE(session.waitStopped()) << session.output();
  EXPECT_TRUE(session.terminalIsSane());
  session.continueJob();
  // What cat still held when the job stopped arrives only now: raw mode tells the continuation.
  EXPECT_TRUE(session.waitUntil([&](const std::string&) { return session.terminalIsRaw(); }));
  session.type(kLeft + kLeft + "a\r");
  answer(session, "Dump File: ", "t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
}

// A terminal that says it has 0 columns is taken as 80 wide: a reply edited in the middle is
// drawn again on its own row, with no cursor-up sequence that would wipe the rows above.
TEST(TapelistTerminal, ATerminalOfNoColumnsStillEditsInPlace) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path(), 24, 0);
  answer(session, "PT/ABS File: ", "t.abs\r");
  answer(session, "Dump File: ", "nodir/t.lst\r");
  ASSERT_TRUE(waitForPromptAfterError(session)) << session.screen();
  session.type("t.bs" + kLeft + kLeft + "a\r");
  answer(session, "Dump File: ", "t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
  const std::string& out = session.output();
  for (std::size_t at = out.find("\x1b["); at != std::string::npos;
       at = out.find("\x1b[", at + 1)) {
    std::size_t final = out.find_first_not_of("0123456789", at + 2);
    EXPECT_NE(out[final], 'A') << "cursor up at byte " << at;
  }
  EXPECT_NE(out.find("File error"), std::string::npos) << out;
}

TEST(TapelistTerminal, AStrayLeadByteIsDroppedAndTheNextKeyCounts) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "t.abs\xf0\r");  // F0 0D: Enter still ends the reply
  answer(session, "Dump File: ", "\xe2\x82t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"t.abs", "t.lst"}));
}

TEST(TapelistTerminal, AWideCharacterNameIsEditedWhereItShows) {
  const std::string sun = "\xe6\x97\xa5", book = "\xe6\x9c\xac", word = "\xe8\xaa\x9e";
  TempDir dir;
  dir.write(sun + book + ".abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", sun + book + word + ".abs" + kLeft + kLeft + kLeft + kLeft);
  ASSERT_TRUE(session.waitUntil([&](const std::string&) {
    return session.screenModel().cursorColumn() == 13u + 6u;
  })) << session.screenModel().cursorColumn();
  session.type("\x7f");
  ASSERT_TRUE(waitForScreen(session, "PT/ABS File: " + sun + book + ".abs\n"));
  EXPECT_TRUE(session.waitUntil([&](const std::string&) {
    return session.screenModel().cursorColumn() == 13u + 4u;
  })) << session.screenModel().cursorColumn();
  session.type("\r");
  answer(session, "Dump File: ", "x.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{sun + book + ".abs", "x.lst"}));
}

TEST(TapelistTerminal, CtrlWDeletesThePathComponentBeforeTheCursor) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  dir.write("sub/t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "sub/wrong\x17t.abs\r");
  answer(session, "Dump File: ", "one two\x17\x17t.lst\r");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"sub", "t.lst"}));
}

// A unique prefix is completed at once, also after an opening quotation mark; an ambiguous one
// up to what its candidates share, and a second Tab lists them under the prompt.
TEST(TapelistTerminal, TabCompletesFileNames) {
  for (const std::string& quote : {std::string(), std::string("\"")}) {
    TempDir dir;
    dir.write("tape.abs", exampleRecord() + zeros(20));
    dir.write("abc1.lst", "");
    dir.write("abc2.lst", "");
    ASSERT_EQ(mkdir((dir / "abcdir").c_str(), 0755), 0);
    PtySession session(kTapelist, {}, dir.path());
    answer(session, "PT/ABS File: ", quote + "ta\t");
    ASSERT_TRUE(waitForScreen(session, "PT/ABS File: " + quote + "tape.abs\n"));
    session.type("\r");
    answer(session, "Dump File: ", "ab\t\t");
    const std::string listed =
        "PT/ABS File: " + quote +
        "tape.abs\nDump File: abc\nabc1.lst  abc2.lst  abcdir/\nDump File: abc\n";
    ASSERT_TRUE(waitForScreen(session, listed)) << session.screen();
    EXPECT_EQ(std::count(session.output().begin(), session.output().end(), '\a'), 0);
    session.type("2.lst\r");
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(dir.read("abc2.lst"), kExampleLines);
    EXPECT_EQ(dir.read("abc1.lst"), "");
  }
}

// After "File error" the dialogue starts again, and Up brings back the replies of this run.
TEST(TapelistTerminal, UpRecallsEarlierRepliesAfterAFileError) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "t.abs\r");
  answer(session, "Dump File: ", "nodir/t.lst\r");
  ASSERT_TRUE(waitForPromptAfterError(session)) << session.screen();
  session.type(kUp + kUp);
  ASSERT_TRUE(session.waitUntil([&](const std::string&) {
    return session.screen().ends_with(
        "File error\ntapelist: nodir/t.lst: No such file or directory\nPT/ABS File: t.abs\n");
  })) << session.screen();
  session.type("\r");
  ASSERT_TRUE(session.waitUntil([&](const std::string&) {
    return session.screen().find("No such file or directory\nPT/ABS File: t.abs\nDump File:") !=
           std::string::npos;
  })) << session.screen();
  std::string deleteSix;
  for (int i = 0; i < 6; ++i)
    deleteSix += kDelete;
  session.type(kUp + kUp + kHome + deleteSix + "\r");  // "nodir/t.lst" less "nodir/"
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
}

TEST(TapelistTerminal, APastedReturnAndLineFeedEndOneReply) {
  TempDir dir;
  dir.write("t.abs", exampleRecord() + zeros(20));
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "t.abs\r\nt.lst\r\n");
  ASSERT_TRUE(session.waitExit());
  EXPECT_EQ(session.exitCode(), 0);
  EXPECT_EQ(session.output().find("File error"), std::string::npos);
  EXPECT_EQ(dir.read("t.lst"), kExampleLines);
  EXPECT_EQ(namesIn(dir), (std::set<std::string>{"t.abs", "t.lst"}));
}

// At the terminal itself, and through a pipe to the terminal.
TEST(TapelistTerminal, AnEmptyFirstReplyClearsTheScreen) {
  for (bool piped : {false, true}) {
    TempDir dir;
    PtySession session(
        piped ? "/bin/sh" : kTapelist,
        piped ? std::vector<std::string>{"-c", kTapelist + " | cat"} : std::vector<std::string>{},
        dir.path());
    answer(session, "PT/ABS File: ", "\r");
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_NE(session.output().find(kClear, session.output().find("PT/ABS File: ")),
              std::string::npos)
        << piped;
    EXPECT_EQ(session.screen(), "");
    EXPECT_EQ(session.output().find("Dump File: "), std::string::npos);
    EXPECT_TRUE(namesIn(dir).empty());
  }
}

// A narrower terminal while a reply is typed: the editor goes by the new width from then on.
TEST(TapelistTerminal, ResizingKeepsTheReplyInPlace) {
  TempDir dir;
  PtySession session(kTapelist, {}, dir.path());
  answer(session, "PT/ABS File: ", "ab");
  ASSERT_TRUE(waitForScreen(session, "PT/ABS File: ab\n"));
  std::size_t before = session.output().size();
  session.resize(24, 20);
  ASSERT_TRUE(session.waitUntil([&](const std::string& out) {  // drawn again at the new width
    return out.find("PT/ABS File: ab", before) != std::string::npos;
  }));
  session.type("cdefghijklmnopqrstuvw" + kHome + "X");
  EXPECT_TRUE(session.waitUntil([&](const std::string&) {
    return session.screen(24, 20) == "PT/ABS File: Xabcdef\nghijklmnopqrstuvw\n";
  })) << session.screen(24, 20);
  Screen model = session.screenModel(24, 20);
  EXPECT_EQ(model.cursorRow(), 0u);
  EXPECT_EQ(model.cursorColumn(), 14u);
}

}  // namespace
