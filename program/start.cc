#include "program/start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/terminal.h"
#include "sysio/sysio.h"
#include "tapecore/replacement.h"

namespace program {
namespace {

// The standard descriptors that were closed when the program started, one bit each: what
// /dev/null stands in for was never given to the program to write.
int gClosedAtStart = 0;
// Whether SIGPIPE was ignored when the program started, before it set up its own.
bool gPipeIgnoredAtStart = false;

}  // namespace

std::error_code ensureStandardDescriptors() {
  struct sigaction pipe {};
  gPipeIgnoredAtStart = sigaction(SIGPIPE, nullptr, &pipe) == 0 && pipe.sa_handler == SIG_IGN;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    gClosedAtStart |= 1 << fd;
    // Standard descriptors are inherited, so no O_CLOEXEC.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return sysio::lastSystemError();
    // The lowest free descriptor is `fd` itself, since those below it are open by now.
    if (opened != fd) {
      ::close(opened);
      return std::make_error_code(std::errc::bad_file_descriptor);
    }
  }
  return {};
}

bool wasClosedAtStart(int fd) {
  return fd >= STDIN_FILENO && fd <= STDERR_FILENO && (gClosedAtStart & 1 << fd) != 0;
}

void endByBrokenPipe() {
  if (gPipeIgnoredAtStart) return;
  std::signal(SIGPIPE, SIG_DFL);
  raise(SIGPIPE);
}

std::error_code prepareProgram() {
  if (auto error = ensureStandardDescriptors()) return error;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  console::handleEndingSignals(tapecore::removeUnfinishedOutputs);
  return {};
}

Failure startProgram(Signals signals) {
  std::error_code error =
      signals == Signals::prepared ? prepareProgram() : ensureStandardDescriptors();
  // A limit on the size of files is a failed write for every program, reported as such.
  std::signal(SIGXFSZ, SIG_IGN);
  return {error, "/dev/null"};
}

}  // namespace program
