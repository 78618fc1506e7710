// A failure as every program carries it to its one error path, and the last step of that path,
// the same in every program.
//
// A step of a program that fails hands back a Failure: the cause, the file it concerns, and the
// line of that file where there is one. The program's one error path closes what the program
// holds open, shows what its own rules show (a dialogue's message, a line among the records),
// and ends with program::fail, which names the failure on standard error and gives back the
// status of a run that was not done. Any cause fits, from any step: a system error, a console's,
// a wrong line of a text, or one that the program meets outside its steps (a failed allocation
// is std::errc::not_enough_memory, "Cannot allocate memory").
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "program/command_line.h"

namespace program {

/// A failed operation: the cause, the file it concerns and, for a text, the line.
struct Failure {
  std::error_code cause;
  std::string file;
  std::uint64_t line = 0;  ///< the line of `file` the cause was found on, from 1; 0 for none
  explicit operator bool() const { return static_cast<bool>(cause); }
};

/// The words standard error gives the cause: tool.sameFile for tapecore::sameFileError(), the
/// cause's own message otherwise.
std::string causeWords(const Tool& tool, std::error_code cause);

/// Names `failure` on standard error as "tool: FILE: CAUSE", or "tool: FILE:LINE: CAUSE" where
/// it has a line; nothing for a failure without a cause.
void reportFailure(const Tool& tool, const Failure& failure);

/// The last step of every program's one error path, once the program has closed its files and
/// shown what its own rules show: `failure`, then `closing` (what closing the files met of its
/// own, if anything), named on standard error. Returns tool.failedStatus. A standard output whose
/// reader went away (EPIPE) ends the program by SIGPIPE instead, as it ends cat, with nothing
/// said (endByBrokenPipe); a dialogue's console is not such an output (endConsole).
int fail(const Tool& tool, const Failure& failure, const Failure& closing = {});

/// From here on a failed allocation, wherever it happens, ends the program at once: "tool:
/// Cannot allocate memory" on standard error, the terminal restored and unfinished outputs
/// removed as an ending signal does it, and tool.failedStatus. Nothing is thrown, since near the
/// limit there may be no room left to throw an exception in. Call it right after startProgram.
void endOnFailedAllocation(const Tool& tool);

}  // namespace program
