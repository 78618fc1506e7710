#include "console/failure.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "console/console.h"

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

std::string visibleName(std::string_view name) {
  if (name.empty()) return "''";
  std::string shown;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown.push_back(c);
    } else {
      shown.push_back('^');
      shown.push_back(static_cast<char>(byte ^ 0x40));
    }
  }
  return shown;
}

// Best effort: with standard error gone there is nobody left to tell.
void reportOnStandardError(std::string_view program, std::string_view file, std::string_view text) {
  std::string line;
  line.append(program).append(": ").append(visibleName(file)).append(": ").append(text);
  line.append("\n");
  writeAll(STDERR_FILENO, line);
}

void reportConsoleFailure(std::string_view program, std::error_code error) {
  reportOnStandardError(program, "standard output", error.message());
}

}  // namespace console
