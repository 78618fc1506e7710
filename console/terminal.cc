#include "console/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace console {
namespace {

// The one place shared with the signal handlers: the terminal in raw mode and the mode to give
// it back. The mode is written before the descriptor is published, and the descriptor cleared
// before anything else changes, so a handler sees either no terminal or a whole mode.
termios gRestoreMode;
volatile std::sig_atomic_t gRestoreFd = -1;
void (*gBeforeEnding)() = nullptr;
// The self-pipe of the job signals: 'c' for a continuation, 'w' for a new size.
int gEventPipe[2] = {-1, -1};
bool gSuspendable = false;

// Every signal whose default action ends the program, the real-time ones (SIGRTMIN to SIGRTMAX,
// known only at run time) aside; SIGKILL cannot be caught. Architectures differ in the rest:
// MIPS has SIGEMT and no SIGSTKFLT, so those two are taken where the headers define them. A
// second name of a listed signal (SIGIOT, SIGPOLL) is not listed again.
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
    SIGFPE,    SIGUSR1, SIGSEGV,   SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
    SIGXCPU,   SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
};

void publishRestore(int fd, const termios& mode) {
  gRestoreFd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gRestoreMode = mode;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gRestoreFd = fd;
}

void restoreTerminal() {
  int fd = gRestoreFd;
  if (fd >= 0) tcsetattr(fd, TCSADRAIN, &gRestoreMode);
}

void note(char event) {
  int savedErrno = errno;
  if (gEventPipe[1] >= 0 && ::write(gEventPipe[1], &event, 1) < 0) {
    // A full pipe already holds a note of the same kind.
  }
  errno = savedErrno;
}

void restoreAndRaise(int signal) {
  restoreTerminal();
  gRestoreFd = -1;
  if (gBeforeEnding) gBeforeEnding();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

void install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool ignored(int signal) {
  struct sigaction previous {};
  sigaction(signal, nullptr, &previous);
  return previous.sa_handler == SIG_IGN;
}

// The ending handler takes a signal that is still at its default action: one ignored, or
// handled by someone else (a sanitizer's runtime takes the faults before main), keeps what it
// had. The handler is set and the earlier action read in one call, and put back where it was
// not the default; signals wait meanwhile, so none meets the handler in between.
void installEnding(int signal) {
  struct sigaction action {};
  action.sa_handler = restoreAndRaise;
  action.sa_flags = SA_RESTART;
  sigfillset(&action.sa_mask);  // so that two ending signals do not interleave their cleanup
  struct sigaction previous {};
  sigaction(signal, &action, &previous);
  if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL)
    sigaction(signal, &previous, nullptr);
}

// Stops by the default action of SIGTSTP with the terminal in its cooked mode; the reader puts
// raw mode back when it takes the continuation.
void stopWithTerminalRestored(int) {
  int savedErrno = errno;
  restoreTerminal();
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);  // pending while this handler runs
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until SIGCONT
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  install(SIGTSTP, stopWithTerminalRestored);
  note('c');
  errno = savedErrno;
}

void noteContinued(int) {
  note('c');
}

void noteResized(int) {
  note('w');
}

termios rawFrom(const termios& cooked) {
  termios raw = cooked;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

RawMode::RawMode(int fd) : fd_(fd) {
  if (tcgetattr(fd, &saved_) != 0) return;
  publishRestore(fd, saved_);
  termios raw = rawFrom(saved_);
  // TCSADRAIN, not TCSAFLUSH: keys typed ahead of the prompt are kept.
  if (tcsetattr(fd, TCSADRAIN, &raw) != 0) {
    gRestoreFd = -1;
    return;
  }
  active_ = true;
}

RawMode::~RawMode() {
  if (!active_) return;
  tcsetattr(fd_, TCSADRAIN, &saved_);
  gRestoreFd = -1;
}

void RawMode::reenter() {
  if (!active_) return;
  termios raw = rawFrom(saved_);
  tcsetattr(fd_, TCSADRAIN, &raw);
}

void RawMode::suspend() {
  if (!active_) return;
  tcsetattr(fd_, TCSADRAIN, &saved_);
  kill(0, SIGTSTP);  // the whole job, as the terminal itself would send it
}

int RawMode::suspendKey() const {
  if (!active_ || !gSuspendable || saved_.c_cc[VSUSP] == _POSIX_VDISABLE) return -1;
  return saved_.c_cc[VSUSP];
}

void handleEndingSignals(void (*beforeEnding)()) {
  gBeforeEnding = beforeEnding;
  sigset_t all, previous;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  for (int signal : kEndingSignals)
    installEnding(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    installEnding(signal);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

void handleJobSignals() {
  if (gEventPipe[0] >= 0 || pipe2(gEventPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  gSuspendable = !ignored(SIGTSTP);
  if (gSuspendable) install(SIGTSTP, stopWithTerminalRestored);
  install(SIGCONT, noteContinued);
  install(SIGWINCH, noteResized);
}

int terminalEventFd() {
  return gEventPipe[0];
}

TerminalEvents takeTerminalEvents() {
  TerminalEvents events;
  char notes[64];
  ssize_t got;
  while (gEventPipe[0] >= 0 && (got = ::read(gEventPipe[0], notes, sizeof notes)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      events.continued |= notes[i] == 'c';
      events.resized |= notes[i] == 'w';
    }
  }
  return events;
}

void endWithTerminalRestored(int status) {
  restoreTerminal();
  gRestoreFd = -1;
  if (gBeforeEnding) gBeforeEnding();
  _exit(status);
}

void endByInterrupt() {
  if (gBeforeEnding) gBeforeEnding();
  std::signal(SIGINT, SIG_DFL);
  raise(SIGINT);
  _exit(130);  // only if SIGINT was blocked
}

std::size_t terminalColumns(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

}  // namespace console
