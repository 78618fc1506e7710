#include "console/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

namespace console {
namespace {

// Shared with the signal handler, which may only touch these and call tcsetattr.
termios gSavedMode;
volatile std::sig_atomic_t gRawFd = -1;
void (*gBeforeEnding)() = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void restoreAndRaise(int signal) {
  if (gRawFd >= 0) tcsetattr(gRawFd, TCSADRAIN, &gSavedMode);
  gRawFd = -1;
  if (gBeforeEnding) gBeforeEnding();
  std::signal(signal, SIG_DFL);
  raise(signal);
}

}  // namespace

RawMode::RawMode(int fd) {
  if (tcgetattr(fd, &gSavedMode) != 0) return;
  termios raw = gSavedMode;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  // TCSADRAIN, not TCSAFLUSH: keys typed ahead of the prompt are kept.
  if (tcsetattr(fd, TCSADRAIN, &raw) != 0) return;
  gRawFd = fd;
  active_ = true;
}

RawMode::~RawMode() {
  if (!active_) return;
  tcsetattr(gRawFd, TCSADRAIN, &gSavedMode);
  gRawFd = -1;
}

void handleEndingSignals(void (*beforeEnding)()) {
  gBeforeEnding = beforeEnding;
  for (int signal : kEndingSignals) {
    struct sigaction action {};
    action.sa_handler = restoreAndRaise;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    sigaction(signal, nullptr, &previous);
    if (previous.sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
  }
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
