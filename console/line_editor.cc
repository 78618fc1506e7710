#include "console/line_editor.h"

#include <algorithm>
#include <cstdint>

namespace console {
namespace {

bool isContinuation(char c) {
  return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80;
}

std::size_t previousBoundary(const std::string& text, std::size_t at) {
  do
    --at;
  while (at > 0 && isContinuation(text[at]));
  return at;
}

std::size_t nextBoundary(const std::string& text, std::size_t at) {
  do
    ++at;
  while (at < text.size() && isContinuation(text[at]));
  return at;
}

EditStep moved(LineEditor& editor, std::size_t cursor) {
  bool changed = cursor != editor.cursor;
  editor.cursor = cursor;
  return {EditOutcome::editing, changed, false};
}

EditStep erased(LineEditor& editor, std::size_t from, std::size_t to) {
  if (from == to) return {};
  editor.text.erase(from, to - from);
  editor.cursor = from;
  return {EditOutcome::editing, true, false};
}

EditStep inserted(LineEditor& editor, const std::string& text) {
  if (editor.text.size() + text.size() > editor.maxBytes)
    return {EditOutcome::editing, false, true};
  bool atEnd = editor.cursor == editor.text.size();
  editor.text.insert(editor.cursor, text);
  editor.cursor += text.size();
  return {EditOutcome::editing, true, false, atEnd};
}

std::string csi(std::size_t n, char final) {
  return "\x1b[" + std::to_string(n) + final;
}

}  // namespace

std::size_t displayWidth(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return !isContinuation(c); }));
}

EditStep applyKey(LineEditor& editor, const Key& key) {
  std::string& text = editor.text;
  std::size_t at = editor.cursor;
  switch (key.kind) {
    case KeyKind::text:
      return inserted(editor, key.text);
    case KeyKind::enter:
      return {EditOutcome::done, false, false};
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
    case KeyKind::endOfFile:
      if (text.empty()) return {EditOutcome::endOfInput, false, false};
      return at == text.size() ? EditStep{} : erased(editor, at, nextBoundary(text, at));
    case KeyKind::interrupt:
      return {EditOutcome::interrupted, false, false};
    case KeyKind::closed:
      return {EditOutcome::endOfInput, false, false};
    case KeyKind::ignored:
      return {};
  }
  return {};
}

// Goes back to the prompt's row, erases to the end of the screen and writes prompt and reply
// again. After exactly filling its last row a terminal holds the cursor in that row, so a line
// end moves it to the row below, where the arithmetic expects it.
std::string refreshSequence(LineEditor& editor) {
  std::size_t columns = std::max<std::size_t>(editor.columns, 1);
  std::size_t promptWidth = displayWidth(editor.prompt);
  std::size_t total = promptWidth + displayWidth(editor.text);
  std::size_t at = promptWidth + displayWidth(editor.text.substr(0, editor.cursor));
  std::string out;
  if (editor.cursorRow > 0) out += csi(editor.cursorRow, 'A');
  out += "\r\x1b[J" + editor.prompt + editor.text;
  if (total > 0 && total % columns == 0) out += "\r\n";
  std::size_t endRow = total / columns, row = at / columns, column = at % columns;
  if (endRow > row) out += csi(endRow - row, 'A');
  out += '\r';
  if (column > 0) out += csi(column, 'C');
  editor.cursorRow = row;
  return out;
}

std::string updateSequence(LineEditor& editor, const Key& key, const EditStep& step) {
  std::size_t total = displayWidth(editor.prompt) + displayWidth(editor.text);
  if (step.appended && total % std::max<std::size_t>(editor.columns, 1) != 0) return key.text;
  return refreshSequence(editor);
}

std::string finishSequence(LineEditor& editor) {
  editor.cursor = editor.text.size();
  std::string out = refreshSequence(editor);
  std::size_t total = displayWidth(editor.prompt) + displayWidth(editor.text);
  if (total % std::max<std::size_t>(editor.columns, 1) != 0) out += "\r\n";
  editor.cursorRow = 0;
  return out;
}

}  // namespace console
