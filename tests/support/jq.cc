/*
 * Runs jq through /bin/sh, which looks it up on the PATH, and turns the code points a parser read
 * back into bytes.
 */
#include "tests/support/jq.h"

namespace testing_support {

bool haveJq() {
  return runProgram("/bin/sh", {"-c", "command -v jq"}, "").exitCode == 0;
}

RunResult jq(const std::string& options, const std::string& program, const std::string& input) {
  // The shell takes the argument after the script as $0, so the jq program needs no quoting, while
  // `options` is split into words.
  return runProgram("/bin/sh", {"-c", "exec jq " + options + " \"$0\"", program}, input);
}

RunResult jqFile(const std::string& file, const std::string& input) {
  return runProgram("/bin/sh",
                    {"-c", "exec jq -r -f \"$0\"", std::string(SOURCE_DIR) + "/tests/json/" + file},
                    input);
}

std::string bytesOfCharacters(const std::vector<unsigned>& characters) {
  std::string bytes;
  auto put = [&](unsigned byte) { bytes += static_cast<char>(byte); };
  for (unsigned c : characters) {
    // Tested before the UTF-8 ranges, which would make three bytes of it: U+F7FF gives the one
    // byte 0xFF.
    if (c >= 0xF780 && c <= 0xF7FF) {
      put(c - 0xF700);
    } else if (c < 0x80) {
      put(c);
    } else if (c < 0x800) {
      put(0xC0 | c >> 6), put(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      put(0xE0 | c >> 12), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
    } else {
      put(0xF0 | c >> 18), put(0x80 | (c >> 12 & 0x3F)), put(0x80 | (c >> 6 & 0x3F));
      put(0x80 | (c & 0x3F));
    }
  }
  return bytes;
}

}  // namespace testing_support
