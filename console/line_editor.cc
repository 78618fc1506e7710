#include "console/line_editor.h"

#include <algorithm>
#include <string_view>

namespace console {
namespace {

// A place on the screen, counted from the prompt's first column. A column equal to the width
// is the terminal's deferred wrap after a full row.
struct Point {
  std::size_t row = 0;
  std::size_t column = 0;
};

int widthAt(const std::string& text, std::size_t at) {
  return characterWidth(std::string_view(text).substr(at, characterLength(text, at)));
}

// A character and the combining marks after it go together, as they show in one place.
std::size_t previousBoundary(const std::string& text, std::size_t at) {
  do
    at = characterStart(text, at);
  while (at > 0 && widthAt(text, at) == 0);
  return at;
}

std::size_t nextBoundary(const std::string& text, std::size_t at) {
  do
    at += characterLength(text, at);
  while (at < text.size() && widthAt(text, at) == 0);
  return at;
}

// Where Ctrl-W erases back to: over blanks and slashes, then to the blank or slash before the
// word, one component of a path at a time.
std::size_t erasedWordStart(const std::string& text, std::size_t at) {
  auto separates = [](char c) { return c == ' ' || c == '\t' || c == '/'; };
  while (at > 0 && separates(text[at - 1]))
    --at;
  while (at > 0 && !separates(text[at - 1]))
    --at;
  return at;
}

EditStep moved(LineEditor& editor, std::size_t cursor) {
  bool changed = cursor != editor.cursor;
  editor.cursor = cursor;
  return {.changed = changed};
}

EditStep erased(LineEditor& editor, std::size_t from, std::size_t to) {
  if (from == to) return {};
  editor.text.erase(from, to - from);
  editor.cursor = from;
  return {.changed = true};
}

EditStep inserted(LineEditor& editor, const std::string& text) {
  if (editor.text.size() + text.size() > editor.maxBytes) return {.refused = true};
  bool atEnd = editor.cursor == editor.text.size();
  editor.text.insert(editor.cursor, text);
  editor.cursor += text.size();
  return {.changed = true, .appended = atEnd ? text.size() : 0};
}

// Shows the reply `back` entries back in the history; 0 is the one being typed.
EditStep recalled(LineEditor& editor, std::size_t back) {
  if (back > editor.history.size()) return {};
  if (editor.historyBack == 0) editor.draft = editor.text;
  editor.historyBack = back;
  editor.text = back == 0 ? editor.draft : editor.history[editor.history.size() - back];
  editor.cursor = editor.text.size();
  return {.changed = true};
}

Point advance(Point at, std::string_view text, std::size_t columns) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = characterLength(text, i);
    int width = characterWidth(text.substr(i, length));
    i += length;
    if (width <= 0) continue;
    if (at.column + static_cast<std::size_t>(width) > columns && at.column > 0)
      at = {at.row + 1, 0};
    at.column += static_cast<std::size_t>(width);
  }
  return at;
}

std::size_t widthOf(const LineEditor& editor) {
  return std::max<std::size_t>(editor.columns, 1);
}

// Where the terminal's cursor stands after prompt and the first `bytes` of the reply.
Point pointAfter(const LineEditor& editor, std::size_t bytes) {
  Point prompt = advance({}, editor.prompt, widthOf(editor));
  return advance(prompt, std::string_view(editor.text).substr(0, bytes), widthOf(editor));
}

// Where the character at the cursor shows, or would show if one were typed.
Point cursorPoint(const LineEditor& editor) {
  std::size_t columns = widthOf(editor);
  Point at = pointAfter(editor, editor.cursor);
  int next = editor.cursor < editor.text.size() ? widthAt(editor.text, editor.cursor) : 0;
  bool wraps = at.column >= columns ||
               (next > 0 && at.column > 0 && at.column + static_cast<std::size_t>(next) > columns);
  return wraps ? Point{at.row + 1, 0} : at;
}

std::string csi(std::size_t n, char final) {
  return "\x1b[" + std::to_string(n) + final;
}

// The candidates in columns, down and then across, as ls shows them.
std::string candidateColumns(const std::vector<std::string>& names, std::size_t columns) {
  std::size_t widest = 0;
  for (const std::string& name : names)
    widest = std::max(widest, displayWidth(name));
  std::size_t cellWidth = widest + 2;
  std::size_t perRow = std::max<std::size_t>(1, (columns + 2) / cellWidth);
  std::size_t rows = (names.size() + perRow - 1) / perRow;
  std::string out;
  for (std::size_t row = 0; row < rows; ++row) {
    std::size_t used = 0;
    for (std::size_t i = row, cell = 0; i < names.size(); i += rows, ++cell) {
      out.append(cell * cellWidth - used, ' ');
      out += names[i];
      used = cell * cellWidth + displayWidth(names[i]);
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace

EditStep applyKey(LineEditor& editor, const Key& key) {
  std::string& text = editor.text;
  std::size_t at = editor.cursor;
  editor.afterTab = false;
  switch (key.kind) {
    case KeyKind::text:
      return characterWidth(key.text) < 0 ? EditStep{} : inserted(editor, key.text);
    case KeyKind::enter:
      return {.outcome = EditOutcome::done};
    case KeyKind::backspace:
      return at == 0 ? EditStep{} : erased(editor, previousBoundary(text, at), at);
    case KeyKind::deleteForward:
      return at == text.size() ? EditStep{} : erased(editor, at, nextBoundary(text, at));
    case KeyKind::left:
      return at == 0 ? EditStep{} : moved(editor, previousBoundary(text, at));
    case KeyKind::right:
      return at == text.size() ? EditStep{} : moved(editor, nextBoundary(text, at));
    case KeyKind::home:
      return moved(editor, 0);
    case KeyKind::end:
      return moved(editor, text.size());
    case KeyKind::clearLine:
      return erased(editor, 0, text.size());
    case KeyKind::killToEnd:
      return erased(editor, at, text.size());
    case KeyKind::deleteWord:
      return erased(editor, erasedWordStart(text, at), at);
    case KeyKind::previous:
      return recalled(editor, editor.historyBack + 1);
    case KeyKind::next:
      return editor.historyBack == 0 ? EditStep{} : recalled(editor, editor.historyBack - 1);
    case KeyKind::endOfFile:
      if (text.empty()) return {.outcome = EditOutcome::endOfInput};
      return at == text.size() ? EditStep{} : erased(editor, at, nextBoundary(text, at));
    case KeyKind::interrupt:
      return {.outcome = EditOutcome::interrupted};
    case KeyKind::closed:
      return {.outcome = EditOutcome::endOfInput};
    case KeyKind::complete:
    case KeyKind::suspend:
    case KeyKind::ignored:
      return {};
  }
  return {};
}

namespace {

// Where the path being completed begins: after leading blanks and, where replies quote names,
// after an opening quotation mark.
std::size_t completedPathStart(const LineEditor& editor, bool& quoted) {
  std::string_view before = std::string_view(editor.text).substr(0, editor.cursor);
  std::size_t start = before.find_first_not_of(" \t");
  if (start == std::string_view::npos) start = before.size();
  quoted = editor.quotedNames && start < before.size() && before[start] == '"';
  return quoted ? start + 1 : start;
}

}  // namespace

std::string completionWord(const LineEditor& editor) {
  bool quoted = false;
  std::size_t start = completedPathStart(editor, quoted);
  return editor.text.substr(start, editor.cursor - start);
}

// A name that holds a comma is taken whole only in quotation marks, where replies quote names;
// the opening one goes in with the completion, whether the comma was typed or completed.
EditStep applyCompletion(LineEditor& editor, const Completion& completion) {
  bool again = editor.afterTab;
  editor.afterTab = true;
  if (completion.count == 0) return {.refused = true};
  if (!completion.insert.empty()) {
    bool quoted = false;
    std::size_t start = completedPathStart(editor, quoted);
    std::string_view typed = std::string_view(editor.text).substr(start, editor.cursor - start);
    bool quote = editor.quotedNames && !quoted &&
                 (typed.find(',') != std::string_view::npos ||
                  completion.insert.find(',') != std::string::npos);
    if (!quote) return inserted(editor, completion.insert);
    if (editor.text.size() + completion.insert.size() + 1 > editor.maxBytes)
      return {.refused = true};
    editor.text.insert(start, 1, '"');
    ++editor.cursor;
    inserted(editor, completion.insert);
    return {.changed = true};  // the quotation mark moved the whole reply: a full refresh
  }
  if (completion.count == 1) return {};
  return again ? EditStep{.listCandidates = true} : EditStep{.refused = true};
}

// Goes back to the prompt's row, erases to the end of the screen and writes prompt and reply
// again. After exactly filling its last row a terminal holds the cursor in that row, so a line
// end moves it to the row below, where the arithmetic expects it.
std::string refreshSequence(LineEditor& editor) {
  Point end = pointAfter(editor, editor.text.size());
  Point target = cursorPoint(editor);
  std::string out;
  if (editor.cursorRow > 0) out += csi(editor.cursorRow, 'A');
  out += "\r\x1b[J" + editor.prompt + editor.text;
  if (end.column >= widthOf(editor)) {
    out += "\r\n";
    end = {end.row + 1, 0};
  }
  if (end.row > target.row) out += csi(end.row - target.row, 'A');
  out += '\r';
  if (target.column > 0) out += csi(target.column, 'C');
  editor.cursorRow = target.row;
  return out;
}

std::string updateSequence(LineEditor& editor, const EditStep& step) {
  if (step.appended > 0) {
    Point end = pointAfter(editor, editor.text.size());
    if (end.row == editor.cursorRow && end.column < widthOf(editor))
      return editor.text.substr(editor.text.size() - step.appended);
  }
  return refreshSequence(editor);
}

std::string finishSequence(LineEditor& editor) {
  editor.cursor = editor.text.size();
  std::string out = refreshSequence(editor);
  if (pointAfter(editor, editor.text.size()).column < widthOf(editor)) out += "\r\n";
  editor.cursorRow = 0;
  return out;
}

std::string leaveSequence(LineEditor& editor) {
  std::size_t cursor = editor.cursor;
  editor.cursor = editor.text.size();
  std::string out = refreshSequence(editor);
  editor.cursor = cursor;
  return out;
}

std::string resumeSequence(LineEditor& editor, std::size_t columns) {
  editor.columns = columns;
  editor.cursorRow = 0;
  return refreshSequence(editor);
}

std::string listingSequence(LineEditor& editor, const Completion& completion) {
  std::size_t cursor = editor.cursor;
  std::string out = finishSequence(editor);
  editor.cursor = cursor;
  out += candidateColumns(completion.shown, widthOf(editor));
  if (completion.count > completion.shown.size())
    out += "... and " + std::to_string(completion.count - completion.shown.size()) + " more\r\n";
  return out + refreshSequence(editor);
}

std::string resizeSequence(LineEditor& editor, std::size_t columns) {
  editor.columns = columns;
  editor.cursorRow = cursorPoint(editor).row;
  return refreshSequence(editor);
}

}  // namespace console
