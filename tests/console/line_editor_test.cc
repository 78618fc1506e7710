#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/screen.h"

namespace {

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
    if (step.changed) screen.feed(console::updateSequence(editor, key, step));
    return step;
  }
  void typeText(const std::string& s) {
    for (char c : s)
      press(text(std::string(1, c)));
  }
};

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

TEST(LineEditor, FinishingAtAFullRowAddsNoEmptyRow) {
  Session s(10);
  s.typeText("abcdefg");  // fills the first row exactly
  s.screen.feed(console::finishSequence(s.editor));
  s.screen.feed("next");
  EXPECT_EQ(s.screen.text(), "P: abcdefg\nnext\n");
}

}  // namespace
