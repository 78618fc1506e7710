#include "console/failure.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "console/program.h"

namespace console {

std::string describeFailure(std::error_code error) {
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    if (error.value() == ENOSPC) return "Disk full";
    if (error.value() == EDQUOT) return "Disk quota exceeded";
    if (error.value() == EIO) return "Device error";
  }
  std::string words = error.message();
  if (!words.empty())
    words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  return words;
}

// Best effort: with standard error gone there is nobody left to tell.
void reportOnStandardError(std::string_view program, std::string_view file, std::string_view text) {
  std::string line;
  line.append(program).append(": ").append(file).append(": ").append(text).append("\n");
  writeAll(STDERR_FILENO, line);
}

}  // namespace console
