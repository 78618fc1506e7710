// The console of the two dialogue programs: prompts, replies, single keys and messages.
//
// When standard input is a terminal a reply is read with the program's own line editor in raw
// mode, whatever standard output is: the editor draws on standard output, so that
// `tapelist | tee transcript` still shows the dialogue through the pipe. From a pipe or a file a
// reply is one line, which the console echoes so that a transcript of a scripted run reads like
// a session at a terminal. At a terminal the program can be suspended and continued (the
// suspend key, SIGTSTP) and the terminal resized while a reply is typed; the prompt and the
// reply so far are then drawn again. Every line end written is a carriage return and a line feed.
// The end of console input and Ctrl-C come back as errors of their own (ConsoleError), which the
// program handles on its one error path like any failed operation.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace console {

/// The longest reply, in bytes; the editor refuses more and a longer piped line is refused.
inline constexpr std::size_t kMaxReply = 255;

enum class ConsoleError {
  endOfInput = 1,  ///< no more console input (end of a pipe or file, Ctrl-D on an empty line)
  interrupted,     ///< Ctrl-C at a prompt
  replyTooLong,    ///< a piped reply longer than kMaxReply; the reply holds its first bytes
  outputFailed,    ///< the console can no longer be written
};

const std::error_category& consoleCategory();
std::error_code make_error_code(ConsoleError error);

struct Console {
  int in = 0;
  int out = 1;
  bool inTerminal = false;   ///< input is a terminal: replies edited, single keys in raw mode
  bool outTerminal = false;  ///< output is a terminal
  bool atLineStart = true;   ///< the last thing written ended a line
  bool quotedNames = false;  ///< replies may quote a name, which Tab completion then does too
  std::string input;         ///< bytes read from `in` and not yet used
  std::size_t inputUsed = 0;
  std::vector<std::string> history;  ///< replies edited at the terminal, for Up and Down

 private:
  // The first write that failed; from then on nothing more is written. Only write() sets it, and
  // a program learns of it once, from outputFailure(), or as a read's outputFailed.
  std::error_code outputError_;
  friend void write(Console& console, std::string_view text);
  friend std::error_code outputFailure(const Console& console);
};

/// The console on standard input and output (or the given descriptors).
Console openConsole(int in = 0, int out = 1);

/// Writes `text` as it is. A failure is kept for outputFailure(), and from then on nothing more
/// is written.
void write(Console& console, std::string_view text);
/// Why the console could not be written, if a write to it failed; for the program's end.
std::error_code outputFailure(const Console& console);
/// Writes `text` on a line of its own: a line end first if the cursor is not at a line start.
void writeMessage(Console& console, std::string_view text);
/// Clears the screen and puts the cursor top left; writes nothing when neither input nor output
/// is a terminal (a transcript of a scripted run holds no screen sequences).
void clearScreen(Console& console);

/// Shows `prompt` and reads one reply of at most kMaxReply bytes into `reply`. Fails with
/// replyTooLong for a longer piped line (read to its end and echoed whole), and with
/// outputFailed when the console cannot be written, so that no reply is taken unseen.
std::error_code readLine(Console& console, std::string_view prompt, std::string& reply);
/// Shows `prompt` and takes keys until one of `choices` (upper-case letters) is typed, in
/// either case; shows the letter chosen and a line end. From a pipe the rest of that line is
/// dropped, so that scripted answers stand one a line.
std::error_code readChoice(Console& console, std::string_view prompt, std::string_view choices,
                           char& choice);

}  // namespace console

template <>
struct std::is_error_code_enum<console::ConsoleError> : std::true_type {};
