// Turns the bytes a terminal sends into keys for the line editor.
//
// Besides printable text (a whole UTF-8 character at a time) it knows these sequences:
//   ESC [ C / ESC O C        Right        ESC [ D / ESC O D   Left
//   ESC [ H / ESC O H / ESC [ 1 ~ / ESC [ 7 ~                  Home
//   ESC [ F / ESC O F / ESC [ 4 ~ / ESC [ 8 ~                  End
//   ESC [ 3 ~                Delete
// Every other escape sequence is read to its end and ignored, so that no part of it is ever
// taken as text.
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
  endOfFile,      ///< Ctrl-D
  interrupt,      ///< Ctrl-C
  ignored,        ///< any other key
  closed,         ///< the input has ended or failed
};

struct Key {
  KeyKind kind = KeyKind::ignored;
  std::string text;
};

/// Reads one key through `next`, which gives the next input byte or -1 when the input is gone;
/// `soon` tells whether a byte is waiting or arrives within a moment, so that a lone Escape key
/// never blocks the editor.
Key decodeKey(const std::function<int()>& next, const std::function<bool()>& soon);

}  // namespace console
