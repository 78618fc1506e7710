/*
 * Rewrites a name byte by byte so that ASCII control bytes show as a caret and a printable
 * character.
 */
#include "console/failure.h"

namespace console {

std::string visibleName(std::string_view name) {
  if (name.empty()) return "''";
  std::string shown;
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown.push_back(c);
    } else {
      shown.push_back('^');
      // Flipping this bit turns 0x1B into '[' and 0x7F into '?'.
      shown.push_back(static_cast<char>(byte ^ 0x40));
    }
  }
  return shown;
}

}  // namespace console
