// Turns the bytes a terminal sends into keys for the line editor.
//
// Besides printable text (a whole UTF-8 character at a time) it knows these sequences:
//   ESC [ C / ESC O C        Right        ESC [ D / ESC O D   Left
//   ESC [ H / ESC O H / ESC [ 1 ~ / ESC [ 7 ~                  Home
//   ESC [ F / ESC O F / ESC [ 4 ~ / ESC [ 8 ~                  End
//   ESC [ 3 ~                Delete
//   ESC [ A / ESC O A        Up           ESC [ B / ESC O B   Down
// Every other escape sequence is read to its end and ignored, so that no part of it is ever
// taken as text. A UTF-8 lead byte that its continuation bytes do not follow is dropped with the
// continuation bytes before it, and the byte after it is a key of its own. A C1 control
// character (U+0080..U+009F, or such a byte alone) is ignored as the C0 ones without a key are.
#pragma once

#include <functional>
#include <string>

namespace console {

enum class KeyKind {
  text,           ///< printable text: one character, in `text`
  enter,          ///< Enter (carriage return or line feed)
  backspace,      ///< Backspace or Ctrl-H
  deleteForward,  ///< Delete
  left,           ///< Left or Ctrl-B
  right,          ///< Right or Ctrl-F
  home,           ///< Home or Ctrl-A
  end,            ///< End or Ctrl-E
  clearLine,      ///< Ctrl-U
  killToEnd,      ///< Ctrl-K
  deleteWord,     ///< Ctrl-W
  complete,       ///< Tab
  previous,       ///< Up or Ctrl-P: the reply before in the history
  next,           ///< Down or Ctrl-N: the reply after in the history
  suspend,        ///< the terminal's suspend key (Ctrl-Z normally)
  endOfFile,      ///< Ctrl-D
  interrupt,      ///< Ctrl-C
  ignored,        ///< any other key
  closed,         ///< the input has ended or failed
};

struct Key {
  KeyKind kind = KeyKind::ignored;
  std::string text;
};

/// Where decodeKey takes its bytes from.
struct KeyInput {
  std::function<int()> next;   ///< takes the next byte; -1 when the input is gone
  std::function<int()> peek;   ///< the next byte, left to be taken; -1 when the input is gone
  std::function<bool()> soon;  ///< a byte is waiting or arrives within a moment
  int suspendByte = -1;        ///< the byte of the suspend key; -1 for none
};

/// Reads one key. `soon` is asked after an Escape, so that a lone Escape key never blocks the
/// editor; `peek` after a UTF-8 lead byte, so that a byte that cannot continue it stays a key.
Key decodeKey(const KeyInput& input);

}  // namespace console
