// Runs a built program on a pseudo-terminal, as a person at a terminal would, so that raw mode,
// echo, the screen sequences and job control can be tested. As a shell does, the session's
// leader runs the program as a job in a process group of its own in the foreground, so that
// the program can be stopped and continued.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/screen.h"

namespace testing_support {

class PtySession {
 public:
  PtySession(const std::string& program, const std::vector<std::string>& args,
             const std::string& workingDirectory, int rows = 24, int columns = 80);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Types `keys` as the terminal would send them.
  void type(const std::string& keys);
  /// Reads output until it holds `text` (anywhere in all output so far) or `seconds` pass.
  bool waitFor(const std::string& text, int seconds = 10);
  /// Reads output until `done` holds for all output so far, or `seconds` pass.
  bool waitUntil(const std::function<bool(const std::string&)>& done, int seconds = 10);
  /// Reads output until the program ends or `seconds` pass; true when it ended.
  bool waitExit(int seconds = 10);
  /// Everything the program has written so far.
  const std::string& output() const { return output_; }
  int exitCode() const { return exitCode_; }
  int signal() const { return signal_; }
  /// Sends `signal` to the program.
  void sendSignal(int signal);
  /// Waits until the program is stopped (by job control), or `seconds` pass; then everything it
  /// wrote before it stopped is in output().
  bool waitStopped(int seconds = 10);
  /// Continues the stopped job, as `fg` does.
  void continueJob();
  /// Gives the terminal a new size, which tells the program by SIGWINCH.
  void resize(int rows, int columns);
  /// The terminal's mode as it is now (also after the program has ended).
  termios mode() const;
  /// The terminal is in its ordinary cooked mode, as the session started it.
  bool terminalIsSane() const;
  /// The terminal is in raw mode: no echo, no line buffering, no signals from keys.
  bool terminalIsRaw() const;
  /// What a person sees on a screen of that size after all output so far.
  std::string screen(std::size_t rows = 24, std::size_t columns = 80) const;
  /// The model screen itself, for the cursor's place.
  Screen screenModel(std::size_t rows = 24, std::size_t columns = 80) const;

 private:
  bool readSome(std::chrono::steady_clock::time_point deadline);

  int master_ = -1;
  pid_t pid_ = -1;  ///< the session's leader
  pid_t job_ = -1;  ///< the program, leader of its process group
  std::string output_;
  bool exited_ = false;
  int exitCode_ = -1;
  int signal_ = 0;
};

/// Suspends the program at a prompt, by the suspend key (Ctrl-Z) or by SIGTSTP from outside,
/// checks that it stops with the terminal given back, and continues it as `fg` does; returns
/// once `redrawn` is written again, and checks that the terminal is in raw mode once more.
void suspendAndContinue(PtySession& session, bool byKey, const std::string& redrawn);

}  // namespace testing_support
