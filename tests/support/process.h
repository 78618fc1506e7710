// Runs a built program as a child process with piped standard input and captured output.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

struct RunOptions {
  std::string workingDirectory;     ///< empty: the test's own
  std::string stdoutPath;           ///< empty: captured; otherwise opened for writing and used
  bool closeStdoutAtStart = false;  ///< the reading end of the output pipe is closed at once
  int timeoutSeconds = 30;
};

struct RunResult {
  std::string out;
  std::string err;
  int exitCode = -1;  ///< the exit status, or -1 when the program did not exit normally
  int signal = 0;     ///< the signal that ended it, if any
  bool timedOut = false;
};

/// Replaces the calling (child) process with `program` and `args`; exits 127 if it cannot.
[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& args);

/// Runs `program` with `args`, feeding `input` on standard input and then closing it.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const RunOptions& options = {});

}  // namespace testing_support
