#include "console/failure.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "console/console.h"
#include "console/text_width.h"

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

// A C1 control is the caret form of its C0 twin after "M-", as cat -v shows a byte 0x9B.
std::string visibleName(std::string_view name) {
  if (name.empty()) return "''";
  std::string shown;
  for (std::size_t at = 0; at < name.size();) {
    std::size_t length = characterLength(name, at);
    std::string_view character = name.substr(at, length);
    at += length;
    if (!isControl(character)) {
      shown.append(character);
      continue;
    }
    auto code = static_cast<unsigned char>(character.back());
    if (code >= 0x80) shown.append("M-");
    shown.push_back('^');
    shown.push_back(static_cast<char>((code & 0x7F) ^ 0x40));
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
