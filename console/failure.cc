#include "console/failure.h"

#include <cctype>
#include <cerrno>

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

}  // namespace console
