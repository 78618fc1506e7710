#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen.h"

namespace {

using console::Completion;
using console::EditOutcome;
using console::Key;
using console::KeyKind;
using console::LineEditor;
using testing_support::Screen;

Key text(const std::string& t) {
  return {KeyKind::text, t};
}
Key named(KeyKind kind) {
  return {kind, {}};
}

// An editor wired to a model screen, updated after every key as the console does.
struct Session {
  LineEditor editor;
  Screen screen;
  Session(std::size_t columns, const std::string& prompt = "P: ") : screen(10, columns) {
    editor.prompt = prompt;
    editor.columns = columns;
    screen.feed(console::refreshSequence(editor));
  }
  console::EditStep press(const Key& key) {
    auto step = console::applyKey(editor, key);
    if (step.changed) screen.feed(console::updateSequence(editor, step));
    return step;
  }
  void typeText(const std::string& s) {
    for (char c : s)
      press(text(std::string(1, c)));
  }
  console::EditStep tab(const Completion& completion) {
    auto step = console::applyCompletion(editor, completion);
    if (step.listCandidates) screen.feed(console::listingSequence(editor, completion));
    if (step.changed) screen.feed(console::updateSequence(editor, step));
    return step;
  }
  void pressTimes(KeyKind kind, int times) {
    for (int i = 0; i < times; ++i)
      press(named(kind));
  }
};

const std::string kSun = "\xe6\x97\xa5";   // U+65E5, two columns
const std::string kBook = "\xe6\x9c\xac";  // U+672C, two columns
const std::string kWord = "\xe8\xaa\x9e";  // U+8A9E, two columns
const std::string kAcute = "\xcc\x81";     // U+0301, a combining mark

TEST(LineEditor, EditsInPlace) {
  Session s(80);
  s.typeText("abd");
  s.press(named(KeyKind::left));
  s.typeText("c");
  EXPECT_EQ(s.editor.text, "abcd");
  s.press(named(KeyKind::home));
  s.press(named(KeyKind::deleteForward));
  EXPECT_EQ(s.editor.text, "bcd");
  s.press(named(KeyKind::end));
  s.press(named(KeyKind::backspace));
  EXPECT_EQ(s.editor.text, "bc");
  s.press(named(KeyKind::left));
  s.press(named(KeyKind::killToEnd));
  EXPECT_EQ(s.editor.text, "b");
  EXPECT_EQ(s.screen.text(), "P: b\n");
  EXPECT_EQ(s.screen.cursorColumn(), 4u);
  s.press(named(KeyKind::clearLine));
  EXPECT_EQ(s.editor.text, "");
  EXPECT_EQ(s.screen.text(), "P:\n");
}

TEST(LineEditor, KeysThatCannotMoveChangeNothing) {
  Session s(80);
  for (KeyKind kind : {KeyKind::backspace, KeyKind::left, KeyKind::right, KeyKind::deleteForward,
                       KeyKind::ignored}) {
    auto step = s.press(named(kind));
    EXPECT_FALSE(step.changed);
    EXPECT_EQ(step.outcome, EditOutcome::editing);
  }
  EXPECT_EQ(s.editor.text, "");
}

TEST(LineEditor, BackspaceAndArrowsTakeWholeCharacters) {
  Session s(80);
  s.press(text("a"));
  s.press(text("\xc3\xa9"));
  s.press(text("\xe2\x82\xac"));
  s.press(named(KeyKind::left));
  EXPECT_EQ(s.editor.cursor, 3u);
  s.press(named(KeyKind::backspace));
  EXPECT_EQ(s.editor.text, "a\xe2\x82\xac");
  EXPECT_EQ(s.screen.text(), "P: a\xe2\x82\xac\n");
  EXPECT_EQ(s.screen.cursorColumn(), 4u);
}

TEST(LineEditor, RefusesTheByteBeyondTheLimit) {
  Session s(80);
  s.editor.maxBytes = 5;
  s.typeText("abcd");
  auto multi = s.press(text("\xc3\xa9"));  // two bytes would make six
  EXPECT_TRUE(multi.refused);
  EXPECT_FALSE(s.press(text("e")).refused);
  EXPECT_TRUE(s.press(text("f")).refused);
  EXPECT_EQ(s.editor.text, "abcde");
}

TEST(LineEditor, EndingKeys) {
  Session s(80);
  EXPECT_EQ(s.press(named(KeyKind::endOfFile)).outcome, EditOutcome::endOfInput);
  s.typeText("ab");
  s.press(named(KeyKind::home));
  EXPECT_EQ(s.press(named(KeyKind::endOfFile)).outcome, EditOutcome::editing);  // deletes instead
  EXPECT_EQ(s.editor.text, "b");
  EXPECT_EQ(s.press(named(KeyKind::interrupt)).outcome, EditOutcome::interrupted);
  EXPECT_EQ(s.press(named(KeyKind::closed)).outcome, EditOutcome::endOfInput);
  EXPECT_EQ(s.press(named(KeyKind::enter)).outcome, EditOutcome::done);
}

// A reply longer than the terminal is wide runs over several rows; editing at its start and
// across row ends keeps the screen exactly the prompt and the reply.
TEST(LineEditor, LongRepliesWrapAndStayWholeOnScreen) {
  Session s(10);
  s.typeText("abcdefghijklmnopq");  // 3 + 17 = 20 columns: exactly two rows
  EXPECT_EQ(s.screen.text(), "P: abcdefg\nhijklmnopq\n");
  EXPECT_EQ(s.screen.cursorRow(), 2u);
  EXPECT_EQ(s.screen.cursorColumn(), 0u);
  s.press(named(KeyKind::home));
  s.typeText("XY");
  EXPECT_EQ(s.screen.text(), "P: XYabcde\nfghijklmno\npq\n");
  EXPECT_EQ(s.screen.cursorRow(), 0u);
  EXPECT_EQ(s.screen.cursorColumn(), 5u);
  for (int i = 0; i < 8; ++i)
    s.press(named(KeyKind::right));
  EXPECT_EQ(s.screen.cursorRow(), 1u);
  EXPECT_EQ(s.screen.cursorColumn(), 3u);
  for (int i = 0; i < 4; ++i)
    s.press(named(KeyKind::backspace));
  EXPECT_EQ(s.screen.text(), "P: XYabcdi\njklmnopq\n");
  s.screen.feed(console::finishSequence(s.editor));
  EXPECT_EQ(s.screen.cursorRow(), 2u);
  EXPECT_EQ(s.screen.cursorColumn(), 0u);
  EXPECT_EQ(s.screen.text(), "P: XYabcdi\njklmnopq\n");
}

TEST(LineEditor, WideCharactersTakeTwoColumns) {
  Session s(80);
  for (const std::string& c : {kSun, kBook, kWord})
    s.press(text(c));
  EXPECT_EQ(s.screen.cursorColumn(), 9u);
  s.press(named(KeyKind::left));
  EXPECT_EQ(s.screen.cursorColumn(), 7u);
  s.press(named(KeyKind::backspace));
  EXPECT_EQ(s.editor.text, kSun + kWord);
  EXPECT_EQ(s.screen.text(), "P: " + kSun + kWord + "\n");
  EXPECT_EQ(s.screen.cursorColumn(), 5u);
}

// A wide character that does not fit at the end of a row shows at the start of the next, as on
// a terminal; the cursor goes where the character shows.
TEST(LineEditor, AWideCharacterThatDoesNotFitStartsTheNextRow) {
  Session s(10);
  s.typeText("abcdef");  // 3 + 6 = 9 columns: one left
  s.press(text(kSun));
  s.typeText("x");
  EXPECT_EQ(s.screen.text(), "P: abcdef\n" + kSun + "x\n");
  EXPECT_EQ(s.screen.cursorRow(), 1u);
  EXPECT_EQ(s.screen.cursorColumn(), 3u);
  s.press(named(KeyKind::home));
  s.pressTimes(KeyKind::right, 6);
  EXPECT_EQ(s.screen.cursorRow(), 1u);
  EXPECT_EQ(s.screen.cursorColumn(), 0u);
  s.press(named(KeyKind::deleteForward));
  EXPECT_EQ(s.screen.text(), "P: abcdefx\n");
  s.screen.feed(console::finishSequence(s.editor));
  s.screen.feed("next");
  EXPECT_EQ(s.screen.text(), "P: abcdefx\nnext\n");
}

TEST(LineEditor, ACombiningMarkGoesWithTheCharacterBeforeIt) {
  Session s(80);
  s.typeText("ae");
  s.press(text(kAcute));
  EXPECT_EQ(s.screen.cursorColumn(), 5u);
  s.press(named(KeyKind::left));  // over the e and its mark at once
  EXPECT_EQ(s.editor.cursor, 1u);
  EXPECT_EQ(s.screen.cursorColumn(), 4u);
  s.press(named(KeyKind::deleteForward));
  EXPECT_EQ(s.editor.text, "a");
  s.typeText("b");
  s.press(text(kAcute));
  s.press(named(KeyKind::backspace));
  EXPECT_EQ(s.editor.text, "a");
  EXPECT_EQ(s.screen.text(), "P: a\n");
}

TEST(LineEditor, ControlCharactersAreNotTaken) {
  Session s(80);
  auto step = s.press(text("\xc2\x85"));  // U+0085, a C1 control
  EXPECT_FALSE(step.changed);
  EXPECT_EQ(s.editor.text, "");
}

TEST(LineEditor, CtrlWDeletesTheWordOrPathComponentBeforeTheCursor) {
  struct Case {
    std::string text;
    std::size_t cursor;
    std::string left;
  };
  const Case cases[] = {
      {"dir/sub/file", 12, "dir/sub/"},
      {"dir/sub/", 8, "dir/"},
      {"name", 4, ""},
      {"a b  ", 5, "a "},
      {"abc def", 5, "abc ef"},
      {"/", 1, ""},
      {kSun + kBook, 6, ""},
  };
  for (const Case& c : cases) {
    Session s(80);
    s.editor.text = c.text;
    s.editor.cursor = c.cursor;
    s.press(named(KeyKind::deleteWord));
    EXPECT_EQ(s.editor.text, c.left) << c.text;
    std::string shown = "P: " + c.left;
    shown.erase(shown.find_last_not_of(' ') + 1);  // as the screen model trims its rows
    EXPECT_EQ(s.screen.text(), shown + "\n") << c.text;
  }
  Session s(80);
  EXPECT_FALSE(s.press(named(KeyKind::deleteWord)).changed);
}

TEST(LineEditor, UpAndDownWalkTheHistoryAndComeBackToTheDraft) {
  Session s(80);
  s.editor.history = {"one", "two"};
  s.typeText("dra");
  s.press(named(KeyKind::previous));
  EXPECT_EQ(s.screen.text(), "P: two\n");
  s.press(named(KeyKind::previous));
  EXPECT_EQ(s.editor.text, "one");
  EXPECT_FALSE(s.press(named(KeyKind::previous)).changed);
  EXPECT_EQ(s.screen.cursorColumn(), 6u);
  s.press(named(KeyKind::next));
  EXPECT_EQ(s.editor.text, "two");
  s.press(named(KeyKind::next));
  EXPECT_EQ(s.editor.text, "dra");
  EXPECT_EQ(s.screen.text(), "P: dra\n");
  EXPECT_FALSE(s.press(named(KeyKind::next)).changed);
}

// A quotation mark opens a name only where replies quote names (tapelist); elsewhere (tapejoin)
// it is part of the name.
TEST(LineEditor, TheCompletedWordSkipsBlanksAndAnOpeningQuotationMark) {
  struct Case {
    std::string reply, word;
    bool quotedNames;
  };
  const Case cases[] = {
      {"ab", "ab", true},
      {"  \"dir/ab", "dir/ab", true},
      {"\"", "", true},
      {" \t", "", true},
      {"a \"b", "a \"b", true},
      {"/abs/x", "/abs/x", true},
      {"\"dir/ab", "\"dir/ab", false},
      {"  ab", "ab", false},
  };
  for (const Case& c : cases) {
    LineEditor editor;
    editor.text = c.reply;
    editor.cursor = c.reply.size();
    editor.quotedNames = c.quotedNames;
    EXPECT_EQ(console::completionWord(editor), c.word) << c.reply;
  }
  LineEditor editor;
  editor.text = "abcdef";
  editor.cursor = 3;
  EXPECT_EQ(console::completionWord(editor), "abc");
}

// A comma would end an unquoted name, so a completion whose whole word holds one opens a
// quotation, whether the comma was typed or completed.
TEST(LineEditor, ACompletedNameWithACommaIsQuotedWhereRepliesQuoteNames) {
  struct Case {
    std::string typed, insert, quotedReply;
  };
  const Case cases[] = {
      {" my", " tape, v2.abs", " \"my tape, v2.abs"},
      {"q,", "comma", "\"q,comma"},
      {"\"q,", "comma", "\"q,comma"},  // already quoted
  };
  for (const Case& c : cases) {
    for (bool quotedNames : {true, false}) {
      Session s(40);
      s.editor.quotedNames = quotedNames;
      s.typeText(c.typed);
      s.tab({.insert = c.insert, .shown = {"x"}, .count = 1});
      std::string expected = quotedNames ? c.quotedReply : c.typed + c.insert;
      EXPECT_EQ(s.editor.text, expected) << c.typed;
      EXPECT_EQ(s.screen.text(), "P: " + expected + "\n");
      EXPECT_EQ(s.editor.cursor, expected.size());
    }
  }
}

TEST(LineEditor, TabAddsWhatTheCandidatesShareAndListsThemTheNextTime) {
  Session s(20);
  s.typeText("a");
  auto step = s.tab({.insert = "bc", .shown = {"abc1.abs", "abc2.abs", "abcdir/"}, .count = 3});
  EXPECT_FALSE(step.refused);
  EXPECT_EQ(s.screen.text(), "P: abc\n");
  Completion nothingToAdd{.shown = {"abc1.abs", "abc2.abs", "abcdir/"}, .count = 3};
  step = s.tab(nothingToAdd);
  EXPECT_TRUE(step.listCandidates);
  EXPECT_EQ(s.screen.text(), "P: abc\nabc1.abs  abcdir/\nabc2.abs\nP: abc\n");
  EXPECT_EQ(s.screen.cursorRow(), 3u);
  EXPECT_EQ(s.screen.cursorColumn(), 6u);
  s.typeText("2");  // on the row drawn again, below the listing
  EXPECT_EQ(s.screen.text(), "P: abc\nabc1.abs  abcdir/\nabc2.abs\nP: abc2\n");

  Session first(20);
  first.typeText("abc");
  step = first.tab(nothingToAdd);
  EXPECT_TRUE(step.refused);  // the first Tab only rings
  EXPECT_FALSE(step.listCandidates);
  first.press(named(KeyKind::left));
  EXPECT_TRUE(first.tab(nothingToAdd).refused);  // another key came between the two
  EXPECT_TRUE(first.tab(nothingToAdd).listCandidates);
}

TEST(LineEditor, TabWithoutCandidatesOrRoomChangesNothing) {
  Session s(80);
  s.typeText("xyz");
  auto step = s.tab({});
  EXPECT_TRUE(step.refused);
  EXPECT_FALSE(step.changed);
  s.editor.maxBytes = 5;
  EXPECT_TRUE(s.tab({.insert = "abc", .shown = {"xyzabc"}, .count = 1}).refused);
  EXPECT_FALSE(s.tab({.shown = {"xyz"}, .count = 1}).refused);  // already whole
  EXPECT_EQ(s.editor.text, "xyz");
}

TEST(LineEditor, AListingCountsTheCandidatesItDoesNotShow) {
  Session s(80);
  s.tab({.shown = {"a1", "a2"}, .count = 250});
  s.tab({.shown = {"a1", "a2"}, .count = 250});
  EXPECT_EQ(s.screen.text(), "P:\na1  a2\n... and 248 more\nP:\n");
}

// After a new width every refresh goes by it: Home after a reply that now wraps goes back up.
TEST(LineEditor, ARefreshAfterResizingUsesTheNewWidth) {
  Session s(10);
  s.editor.columns = 80;  // the terminal was wider when the prompt came
  s.typeText("ab");
  s.screen.feed(console::resizeSequence(s.editor, 10));
  s.typeText("cdefghijklmnopq");
  s.press(named(KeyKind::home));
  s.typeText("X");
  EXPECT_EQ(s.screen.text(), "P: Xabcdef\nghijklmnop\nq\n");
  EXPECT_EQ(s.screen.cursorRow(), 0u);
  EXPECT_EQ(s.screen.cursorColumn(), 4u);
}

// The suspend key leaves the whole reply on the screen for the shell's notice; once continued,
// prompt and reply show again on the row the shell left the cursor on.
TEST(LineEditor, SuspendingLeavesTheReplyAndResumingDrawsItAgain) {
  Session s(10);
  s.typeText("abcdefghi");  // two rows
  s.pressTimes(KeyKind::left, 8);
  s.screen.feed(console::leaveSequence(s.editor));
  s.screen.feed("\r\nStopped\r\n");
  s.screen.feed(console::resumeSequence(s.editor, 10));
  EXPECT_EQ(s.screen.text(), "P: abcdefg\nhi\nStopped\nP: abcdefg\nhi\n");
  EXPECT_EQ(s.screen.cursorRow(), 3u);
  EXPECT_EQ(s.screen.cursorColumn(), 4u);
  s.typeText("X");
  EXPECT_EQ(s.screen.text(), "P: abcdefg\nhi\nStopped\nP: aXbcdef\nghi\n");
}

TEST(LineEditor, FinishingAtAFullRowAddsNoEmptyRow) {
  Session s(10);
  s.typeText("abcdefg");  // fills the first row exactly
  s.screen.feed(console::finishSequence(s.editor));
  s.screen.feed("next");
  EXPECT_EQ(s.screen.text(), "P: abcdefg\nnext\n");
}

}  // namespace
