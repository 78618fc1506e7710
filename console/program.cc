/*
 * Sets up the process and reports a wrong command line, with the message put together in full
 * before writeAll sends it.
 */
#include "console/program.h"

#include <unistd.h>

#include <csignal>
#include <string>

#include "console/console.h"
#include "console/terminal.h"
#include "tapecore/buffered_file.h"

namespace console {

std::error_code prepareProgram() {
  if (auto error = tapecore::ensureStandardDescriptors()) return error;
  // Ignored before handleEndingSignals, which takes over only signals still at their default
  // action and so leaves these two alone.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  handleEndingSignals(tapecore::removeUnfinishedOutputs);
  return {};
}

int usageError(std::string_view program, std::string_view why, std::string_view usage) {
  std::string text;
  text.append(program).append(": ").append(why).append("\n").append(usage);
  text.append("Try '").append(program).append(" --help' for more information.\n");
  writeAll(STDERR_FILENO, text);
  return kStatusFailed;
}

}  // namespace console
