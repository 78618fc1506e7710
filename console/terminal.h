// The terminal's mode: raw while the console reads a reply or a key, and given back exactly as it
// was found after every read, at exit, when a signal ends the program and while it is stopped.
//
// Job control works as a shell expects: the terminal's suspend key and SIGTSTP stop the program
// with the terminal restored. The signal handlers only restore the terminal and note what
// happened on a pipe (terminalEventFd), which the console's reader waits on beside its input;
// the reader then puts the terminal back into raw mode and draws its prompt again.
#pragma once

#include <termios.h>

#include <cstddef>

namespace console {

/// Puts the terminal on `fd` into raw mode for its lifetime (no echo, no line buffering, no
/// signals from keys, no output processing) and restores the mode it found when it ends. One
/// terminal is in raw mode at a time.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

  /// Raw mode once more, after the program was stopped and continued (a shell may have changed
  /// the mode meanwhile).
  void reenter();
  /// Stops the program and the rest of its job, as the suspend key does in cooked mode, with
  /// the terminal restored; returns once the program is continued, still restored: the reader
  /// sees the continuation among its terminal events and calls reenter.
  void suspend();
  /// The terminal's suspend key (normally Ctrl-Z), or -1 when it has none or the program cannot
  /// be suspended.
  int suspendKey() const;

 private:
  int fd_ = -1;
  termios saved_{};
  bool active_ = false;
};

/// Makes every signal that ends the program by default (SIGINT, SIGTERM, SIGHUP, SIGQUIT,
/// SIGUSR1, SIGALRM, SIGXCPU, the real-time signals and the rest) restore a terminal left in raw
/// mode and call `beforeEnding` (which must be async-signal-safe; it may be null) before it ends
/// the program as it normally would. A signal that was ignored when the program started stays
/// ignored, and one that already has a handler keeps it.
void handleEndingSignals(void (*beforeEnding)());

/// Ends the program at once with `status`, as an ending signal would end it: the terminal's mode
/// restored and handleEndingSignals' `beforeEnding` called first. Safe where nothing else is
/// (in a signal handler, or with no memory left).
[[noreturn]] void endWithTerminalRestored(int status);

/// Makes SIGTSTP restore a terminal left in raw mode before the program stops, and notes SIGCONT
/// and SIGWINCH on terminalEventFd. Only the first call does anything. A SIGTSTP that was
/// ignored when the program started stays ignored, and then the program cannot be suspended.
void handleJobSignals();

/// What happened to the program and its terminal since the last takeTerminalEvents.
struct TerminalEvents {
  bool continued = false;  ///< the program was stopped and has been continued
  bool resized = false;    ///< the terminal's size changed
};

/// A descriptor that becomes readable when there are terminal events to take; -1 before
/// handleJobSignals.
int terminalEventFd();
/// Takes the events noted so far, without waiting.
TerminalEvents takeTerminalEvents();

/// Ends the program as Ctrl-C does in a shell: by SIGINT, with the terminal already restored and
/// `beforeEnding` of handleEndingSignals called.
[[noreturn]] void endByInterrupt();

/// Columns of the terminal on `fd`; 80 when it does not tell.
std::size_t terminalColumns(int fd);

}  // namespace console
