#include "tests/support/jq.h"

namespace testing_support {

bool haveJq() {
  return runProgram("/bin/sh", {"-c", "command -v jq"}, "").exitCode == 0;
}

RunResult jq(const std::string& options, const std::string& program, const std::string& input) {
  return runProgram("/bin/sh", {"-c", "exec jq " + options + " \"$0\"", program}, input);
}

RunResult jqFile(const std::string& file, const std::string& input) {
  return runProgram("/bin/sh",
                    {"-c", "exec jq -r -f \"$0\"", std::string(SOURCE_DIR) + "/tests/json/" + file},
                    input);
}

}  // namespace testing_support
