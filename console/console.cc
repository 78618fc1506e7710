#include "console/console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "console/completion.h"
#include "console/keys.h"
#include "console/line_editor.h"
#include "console/terminal.h"
#include "console/text_width.h"
#include "console/visible_name.h"
#include "sysio/sysio.h"

namespace console {
namespace {

constexpr std::size_t kReadChunk = 4096;
constexpr int kEscapeWaitMs = 100;
constexpr std::string_view kClearScreen = "\x1b[H\x1b[2J";  // home, erase the whole screen
constexpr std::size_t kHistoryLimit = 100;

struct ConsoleCategory : std::error_category {
  const char* name() const noexcept override { return "console"; }
  std::string message(int value) const override {
    switch (static_cast<ConsoleError>(value)) {
      case ConsoleError::endOfInput:
        return "end of console input";
      case ConsoleError::interrupted:
        return "interrupted";
      case ConsoleError::replyTooLong:
        return "File name too long";
      case ConsoleError::outputFailed:
        return "the console cannot be written";
    }
    return "console failure";
  }
};

// Makes sure a byte of console input is waiting; false when the input has ended or failed.
bool fillInput(Console& console) {
  if (console.inputUsed < console.input.size()) return true;
  char chunk[kReadChunk];
  ssize_t got;
  do
    got = ::read(console.in, chunk, sizeof chunk);
  while (got < 0 && errno == EINTR);
  if (got <= 0) return false;
  console.input.assign(chunk, static_cast<std::size_t>(got));
  console.inputUsed = 0;
  return true;
}

int peekByte(Console& console) {
  return fillInput(console) ? static_cast<unsigned char>(console.input[console.inputUsed]) : -1;
}

// The next byte of console input, or -1 when it has ended or failed.
int nextByte(Console& console) {
  int byte = peekByte(console);
  if (byte >= 0) ++console.inputUsed;
  return byte;
}

// A signal (a new size, say) that comes in the middle of the wait does not end it: the rest of
// an escape sequence may still be on its way.
bool byteSoon(Console& console, int waitMs) {
  if (console.inputUsed < console.input.size()) return true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    pollfd ready{console.in, POLLIN, 0};
    int count = poll(&ready, 1, waitMs);
    if (count >= 0 || errno != EINTR) return count > 0;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    waitMs = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
  }
}

Key nextKey(Console& console, int suspendByte) {
  return decodeKey({.next = [&] { return nextByte(console); },
                    .peek = [&] { return peekByte(console); },
                    .soon = [&] { return byteSoon(console, kEscapeWaitMs); },
                    .suspendByte = suspendByte});
}

// Waits until a key can be read, giving what happens to the program and the terminal meanwhile
// (a continuation after a stop, a new size) to `onEvents`.
template <typename OnEvents>
void awaitKey(Console& console, OnEvents onEvents) {
  while (console.inputUsed == console.input.size()) {
    pollfd ready[2] = {{console.in, POLLIN, 0}, {terminalEventFd(), POLLIN, 0}};
    int count = poll(ready, 2, -1);
    if (count < 0 && errno != EINTR) return;  // the read shows what failed
    if (count <= 0) continue;
    if (ready[1].revents & POLLIN) onEvents(takeTerminalEvents());
    if (ready[0].revents) return;
  }
}

// A reply from a pipe or file: up to the line feed, without a carriage return before it, and
// echoed as it was read, its control characters shown as visibleName shows them. A line longer than
// kMaxReply is read to its end and refused; only its first bytes are kept and the echo goes out in
// pieces, so that a line of any length takes no more memory.
std::error_code readPlainLine(Console& console, std::string& reply) {
  reply.clear();
  int byte = nextByte(console);
  if (byte < 0) return ConsoleError::endOfInput;
  std::string echo;
  std::size_t length = 0;
  for (; byte >= 0 && byte != '\n'; byte = nextByte(console), ++length) {
    if (reply.size() <= kMaxReply) reply.push_back(static_cast<char>(byte));
    if (echo.size() >= kReadChunk) {  // a character cut off at the end waits for its rest
      std::size_t whole = wholeCharactersLength(echo);
      write(console, visibleName(std::string_view(echo).substr(0, whole)));
      echo.erase(0, whole);
    }
    echo.push_back(static_cast<char>(byte));
  }
  if (!echo.empty() && echo.back() == '\r') {  // the echo keeps its last byte back for this
    echo.pop_back();
    --length;
  }
  write(console, (echo.empty() ? "" : visibleName(echo)) + "\r\n");
  reply.resize(std::min(length, kMaxReply));
  return length > kMaxReply ? ConsoleError::replyTooLong : std::error_code{};
}

// Enter sends a carriage return; a line feed right behind it (a pasted CR LF) is the same Enter.
void dropLineFeedAfterReturn(Console& console) {
  if (console.inputUsed > 0 && console.input[console.inputUsed - 1] == '\r' &&
      console.inputUsed < console.input.size() && console.input[console.inputUsed] == '\n')
    ++console.inputUsed;
}

// Shows the effect of a key in one write: the bell for a refused key, then the screen update.
void show(Console& console, LineEditor& editor, const EditStep& step) {
  std::string out = step.refused ? "\a" : "";
  if (step.changed) out += updateSequence(editor, step);
  write(console, out);
}

void complete(Console& console, LineEditor& editor) {
  Completion completion = completePath(completionWord(editor));
  EditStep step = applyCompletion(editor, completion);
  if (step.listCandidates) write(console, listingSequence(editor, completion));
  show(console, editor, step);
}

// Takes keys until one ends the line; a continuation after a stop or a new size draws the
// editor again.
EditOutcome runEditor(Console& console, LineEditor& editor, RawMode& raw) {
  auto onEvents = [&](TerminalEvents events) {
    if (events.continued) raw.reenter();
    std::size_t columns = terminalColumns(console.in);
    if (events.continued)
      write(console, resumeSequence(editor, columns));
    else if (events.resized)
      write(console, resizeSequence(editor, columns));
  };
  for (;;) {
    awaitKey(console, onEvents);
    Key key = nextKey(console, raw.suspendKey());
    if (key.kind == KeyKind::suspend) {
      write(console, leaveSequence(editor));
      raw.suspend();
    } else if (key.kind == KeyKind::complete) {
      complete(console, editor);
    } else {
      EditStep step = applyKey(editor, key);
      show(console, editor, step);
      if (step.outcome != EditOutcome::editing) return step.outcome;
    }
  }
}

// Keeps a reply for Up and Down: not an empty one, nor the one just before again.
void remember(std::vector<std::string>& history, const std::string& reply) {
  if (reply.empty() || (!history.empty() && history.back() == reply)) return;
  history.push_back(reply);
  if (history.size() > kHistoryLimit) history.erase(history.begin());
}

std::error_code editLine(Console& console, std::string_view prompt, std::string& reply) {
  takeTerminalEvents();  // whatever happened before this prompt needs no redrawing
  LineEditor editor;
  editor.prompt = prompt;
  editor.maxBytes = kMaxReply;
  editor.columns = terminalColumns(console.in);
  editor.history = std::move(console.history);
  editor.quotedNames = console.quotedNames;
  RawMode raw(console.in);
  write(console, refreshSequence(editor));
  EditOutcome outcome = runEditor(console, editor, raw);
  console.history = std::move(editor.history);
  // Ctrl-C shows as the terminal itself echoes it, with no line end: the shell writes one. It
  // comes after the whole reply, wherever the cursor stood in it, so that the reply stays whole.
  if (outcome == EditOutcome::interrupted)
    write(console, (editor.cursor < editor.text.size() ? leaveSequence(editor) : "") + "^C");
  else
    write(console, finishSequence(editor));
  if (outcome == EditOutcome::endOfInput) return ConsoleError::endOfInput;
  if (outcome == EditOutcome::interrupted) return ConsoleError::interrupted;
  dropLineFeedAfterReturn(console);
  remember(console.history, editor.text);
  reply = editor.text;
  return {};
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Single keys from the terminal in raw mode: nothing is shown until one of `choices`. After a
// stop the prompt is drawn again on the cursor's row.
std::error_code takeKeyChoice(Console& console, std::string_view prompt, std::string_view choices,
                              char& choice, RawMode& raw) {
  auto onEvents = [&](TerminalEvents events) {
    if (!events.continued) return;
    raw.reenter();
    write(console, "\r\x1b[J" + std::string(prompt));
  };
  for (;;) {
    awaitKey(console, onEvents);
    Key key = nextKey(console, raw.suspendKey());
    if (key.kind == KeyKind::suspend) raw.suspend();
    if (key.kind == KeyKind::closed || key.kind == KeyKind::endOfFile)
      return ConsoleError::endOfInput;
    if (key.kind == KeyKind::interrupt) return ConsoleError::interrupted;
    if (key.kind != KeyKind::text || key.text.size() != 1) continue;
    choice = upper(key.text[0]);
    if (choices.find(choice) != std::string_view::npos) return {};
  }
}

// Bytes from a pipe until one of `choices`; the rest of that line is dropped.
std::error_code takeByteChoice(Console& console, std::string_view choices, char& choice) {
  for (;;) {
    int byte = nextByte(console);
    if (byte < 0) return ConsoleError::endOfInput;
    choice = upper(static_cast<char>(byte));
    if (byte != '\n' && choices.find(choice) != std::string_view::npos) break;
  }
  for (int byte = 0; byte >= 0 && byte != '\n';)
    byte = nextByte(console);
  return {};
}

}  // namespace

const std::error_category& consoleCategory() {
  static const ConsoleCategory category;
  return category;
}

std::error_code make_error_code(ConsoleError error) {
  return {static_cast<int>(error), consoleCategory()};
}

Console openConsole(int in, int out) {
  Console console;
  console.in = in;
  console.out = out;
  console.inTerminal = isatty(in) == 1;
  console.outTerminal = isatty(out) == 1;
  if (console.inTerminal) handleJobSignals();
  return console;
}

// A console that cannot be written to cannot be told so: the failure is kept for the program,
// which ends on it.
void write(Console& console, std::string_view text) {
  if (!text.empty()) console.atLineStart = text.back() == '\n';
  if (console.outputError_) return;
  console.outputError_ = sysio::writeAll(console.out, text.data(), text.size());
}

std::error_code outputFailure(const Console& console) {
  return console.outputError_;
}

void writeMessage(Console& console, std::string_view text) {
  std::string line = console.atLineStart ? "" : "\r\n";
  line.append(text).append("\r\n");
  write(console, line);
}

void clearScreen(Console& console) {
  if (console.outTerminal || console.inTerminal) write(console, kClearScreen);
  console.atLineStart = true;
}

std::error_code readLine(Console& console, std::string_view prompt, std::string& reply) {
  if (!console.atLineStart) write(console, "\r\n");
  std::error_code result;
  if (!console.inTerminal) {
    write(console, prompt);
    if (outputFailure(console)) return ConsoleError::outputFailed;
    result = readPlainLine(console, reply);
  } else {
    result = editLine(console, prompt, reply);
    // the editor ends its line on every path but Ctrl-C
    console.atLineStart = result != ConsoleError::interrupted;
  }
  if (outputFailure(console)) return ConsoleError::outputFailed;
  return result;
}

std::error_code readChoice(Console& console, std::string_view prompt, std::string_view choices,
                           char& choice) {
  if (!console.atLineStart) write(console, "\r\n");
  if (!console.inTerminal) {
    write(console, prompt);
    if (outputFailure(console)) return ConsoleError::outputFailed;
    if (std::error_code result = takeByteChoice(console, choices, choice)) return result;
  } else {
    // Raw before the prompt shows: a key pressed once it is on the screen is never taken by the
    // line discipline (which turns Ctrl-D into a plain NUL byte).
    takeTerminalEvents();
    RawMode raw(console.in);
    write(console, prompt);
    if (outputFailure(console)) return ConsoleError::outputFailed;
    if (std::error_code result = takeKeyChoice(console, prompt, choices, choice, raw))
      return result;
  }
  write(console, std::string(1, choice) + "\r\n");
  return outputFailure(console) ? ConsoleError::outputFailed : std::error_code{};
}

}  // namespace console
