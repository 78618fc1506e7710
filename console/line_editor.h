// The state and the screen updates of the raw-mode line editor, apart from any terminal, so that
// editing can be tested as plain data.
//
// The VT100 sequences it writes:
//   CR            cursor to column 0
//   ESC [ n A     cursor up n rows
//   ESC [ n C     cursor right n columns
//   ESC [ J       erase from the cursor to the end of the screen
//   BEL           refuses a key
// A reply longer than the terminal is wide runs on over several rows; every refresh goes back to
// the prompt's row, erases and writes prompt and reply again.
#pragma once

#include <cstddef>
#include <string>

#include "console/keys.h"

namespace console {

struct LineEditor {
  std::string prompt;      ///< shown before the reply; plain ASCII
  std::string text;        ///< the reply so far
  std::size_t cursor = 0;  ///< byte offset into text, always at a character boundary
  std::size_t maxBytes = 255;
  std::size_t columns = 80;   ///< terminal width
  std::size_t cursorRow = 0;  ///< rows between the prompt's row and the cursor, on screen now
};

enum class EditOutcome { editing, done, endOfInput, interrupted };

struct EditStep {
  EditOutcome outcome = EditOutcome::editing;
  bool changed = false;   ///< the screen needs an update
  bool refused = false;   ///< the key was refused; ring the bell
  bool appended = false;  ///< text was added at the end of the reply
};

/// Applies one key to the editor's text and cursor.
EditStep applyKey(LineEditor& editor, const Key& key);

/// The bytes that bring the screen up to date with the editor; updates `cursorRow`.
std::string refreshSequence(LineEditor& editor);

/// The bytes that show the effect of `step`: the typed text alone where it was added at the end
/// and stays on the cursor's row, otherwise a whole refresh.
std::string updateSequence(LineEditor& editor, const Key& key, const EditStep& step);

/// The bytes that end the line: the whole reply shown, the cursor at the start of the next row.
std::string finishSequence(LineEditor& editor);

/// Terminal columns taken by `text`: one per character.
/// FIXME: characters that take two columns (East Asian wide) are counted as one.
std::size_t displayWidth(const std::string& text);

}  // namespace console
