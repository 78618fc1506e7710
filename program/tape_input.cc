/*
 * Turns a command line's operand into an open tape reader or a name to show, with exactly "-"
 * taken as standard input.
 */
#include "program/tape_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "program/start.h"
#include "sysio/sysio.h"

namespace program {

std::error_code openTapeImage(tapecore::TapeByteReader& reader, const std::string& operand,
                              std::initializer_list<tapecore::FileIdentity> refused) {
  if (operand != kStandardInput) return reader.open(operand, refused);
  reader.close();
  if (wasClosedAtStart(STDIN_FILENO)) return std::make_error_code(std::errc::bad_file_descriptor);
  // The copy gets the lowest free number from 3 up, so it never fills a standard descriptor; it
  // shares its read offset with descriptor 0.
  int fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) return sysio::lastSystemError();
  return reader.attach(fd, refused);
}

std::string tapeImageShown(const std::string& operand) {
  return operand == kStandardInput ? std::string(kStandardInputName) : operand;
}

}  // namespace program
