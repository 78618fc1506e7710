#include "program/start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "console/terminal.h"
#include "sysio/sysio.h"
#include "tapecore/buffered_file.h"
#include "tapecore/replacement.h"

namespace program {

std::error_code ensureStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    tapecore::markClosedAtStart(fd);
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

std::error_code prepareProgram() {
  if (auto error = ensureStandardDescriptors()) return error;
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  console::handleEndingSignals(tapecore::removeUnfinishedOutputs);
  return {};
}

}  // namespace program
