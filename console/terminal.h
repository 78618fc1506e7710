// The terminal's mode: raw while the console reads a reply or a key, and given back exactly as it
// was found after every read, at exit and when a signal ends the program.
#pragma once

#include <cstddef>

namespace console {

/// Puts the terminal on `fd` into raw mode for its lifetime (no echo, no line buffering, no
/// signals from keys, no output processing) and restores the saved mode when it ends.
class RawMode {
 public:
  explicit RawMode(int fd);
  ~RawMode();
  RawMode(const RawMode&) = delete;
  RawMode& operator=(const RawMode&) = delete;

 private:
  bool active_ = false;
};

/// Makes SIGINT, SIGTERM, SIGHUP and SIGQUIT restore a terminal left in raw mode and call
/// `beforeEnding` (which must be async-signal-safe; it may be null) before they end the program
/// as they normally would. A signal that was ignored when the program started stays ignored.
void handleEndingSignals(void (*beforeEnding)());

/// Ends the program as Ctrl-C does in a shell: by SIGINT, with the terminal already restored and
/// `beforeEnding` of handleEndingSignals called.
[[noreturn]] void endByInterrupt();

/// Columns of the terminal on `fd`; 80 when it does not tell.
std::size_t terminalColumns(int fd);

}  // namespace console
