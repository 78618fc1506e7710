/*
 * Turns error codes into words, and sends one-line messages about a file to standard error.
 */
#include "program/report.h"

#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "console/visible_name.h"
#include "sysio/sysio.h"

namespace program {

std::string describeFailure(std::error_code error) {
  // Only in these two categories is the value an errno number; elsewhere the same number could
  // mean another failure.
  if (error.category() == std::system_category() || error.category() == std::generic_category()) {
    if (error.value() == ENOSPC) return "Disk full";
    if (error.value() == EDQUOT) return "Disk quota exceeded";
    if (error.value() == EIO) return "Device error";
  }
  std::string words = error.message();
  // An empty message has no first letter to raise; toupper is undefined for a negative char, hence
  // the cast.
  if (!words.empty())
    words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
  return words;
}

void report(std::string_view tool, std::string_view file, std::string_view text) {
  std::string line;
  line.append(tool).append(": ").append(console::visibleName(file)).append(": ").append(text);
  line.append("\n");
  sysio::writeAll(STDERR_FILENO, line.data(), line.size());
}

}  // namespace program
