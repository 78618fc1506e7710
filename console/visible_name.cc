#include "console/visible_name.h"

#include "console/text_width.h"

namespace console {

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

}  // namespace console
