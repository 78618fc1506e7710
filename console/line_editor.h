// The state and the screen updates of the raw-mode line editor, apart from any terminal, so that
// editing can be tested as plain data.
//
// The VT100 sequences it writes:
//   CR            cursor to column 0
//   CR LF         cursor to the start of the next row
//   ESC [ n A     cursor up n rows
//   ESC [ n C     cursor right n columns
//   ESC [ J       erase from the cursor to the end of the screen
//   BEL           refuses a key
// A reply longer than the terminal is wide runs on over several rows; every refresh goes back to
// the prompt's row, erases and writes prompt and reply again. Columns are counted as the
// terminal shows the characters (text_width.h), and a wide character that does not fit at the
// end of a row starts the next one, as terminals put it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/completion.h"
#include "console/keys.h"
#include "console/text_width.h"

namespace console {

struct LineEditor {
  std::string prompt;      ///< shown before the reply; plain ASCII
  std::string text;        ///< the reply so far
  std::size_t cursor = 0;  ///< byte offset into text, always at a character boundary
  std::size_t maxBytes = 255;
  std::size_t columns = 80;          ///< terminal width
  std::size_t cursorRow = 0;         ///< rows between the prompt's row and the cursor, on screen
  std::vector<std::string> history;  ///< earlier replies, the latest last
  std::size_t historyBack = 0;       ///< how far back the reply shown is; 0 for the one typed
  std::string draft;                 ///< the reply typed, kept while an earlier one is shown
  bool afterTab = false;             ///< the key before was Tab
  bool quotedNames = false;  ///< a quotation mark opens a name, which a comma would end otherwise
};

enum class EditOutcome { editing, done, endOfInput, interrupted };

struct EditStep {
  EditOutcome outcome = EditOutcome::editing;
  bool changed = false;         ///< the screen needs an update
  bool refused = false;         ///< the key was refused; ring the bell
  std::size_t appended = 0;     ///< bytes added at the end of the reply
  bool listCandidates = false;  ///< Tab once more: list the candidates under the reply
};

/// Applies one key to the editor's text and cursor. Tab and the suspend key change nothing
/// here: the console completes with applyCompletion and suspends the program itself.
EditStep applyKey(LineEditor& editor, const Key& key);

/// The path that Tab completes: the reply up to the cursor, without its leading blanks and an
/// opening quotation mark.
std::string completionWord(const LineEditor& editor);

/// Applies Tab, given the candidates for completionWord: adds what they all have in common;
/// with nothing to add, rings the bell the first time and lists them on the next Tab.
EditStep applyCompletion(LineEditor& editor, const Completion& completion);

/// The bytes that bring the screen up to date with the editor; updates `cursorRow`.
std::string refreshSequence(LineEditor& editor);

/// The bytes that show the effect of `step`: the typed text alone where it was added at the end
/// and stays on the cursor's row, otherwise a whole refresh.
std::string updateSequence(LineEditor& editor, const EditStep& step);

/// The bytes that end the line: the whole reply shown, the cursor at the start of the next row.
std::string finishSequence(LineEditor& editor);

/// The bytes that take the terminal's cursor past the end of the reply before the program is
/// suspended, so that the shell's notice comes after the whole reply; the cursor in the text
/// stays where it is.
std::string leaveSequence(LineEditor& editor);

/// The bytes that show the editor again, from the cursor's row on, when the program has been
/// continued on a terminal now `columns` wide: a shell has most likely written its notices and
/// put the cursor on a fresh row.
std::string resumeSequence(LineEditor& editor, std::size_t columns);

/// The bytes that list `completion`'s candidates in columns under the reply, then show prompt
/// and reply again below them.
std::string listingSequence(LineEditor& editor, const Completion& completion);

/// The bytes that show the editor again on a terminal now `columns` wide. Terminals that wrap
/// long rows anew (as most do) keep the cursor on the row of the new width, where this
/// refresh takes it to be.
std::string resizeSequence(LineEditor& editor, std::size_t columns);

}  // namespace console
