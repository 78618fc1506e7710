// How a program starts: with its standard descriptors in place and its signals set up.
#pragma once

#include <system_error>

#include "program/failure.h"

namespace program {

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
/// program opens later takes the place of standard input, output or error and gets its text.
/// Call it first thing in main. What was closed stays known as closed (wasClosedAtStart).
std::error_code ensureStandardDescriptors();

/// Whether the standard descriptor `fd` was closed when the program started, /dev/null standing
/// in for it since: what the program would write there reaches nobody, and what it would read
/// there is no empty text. So standard output is then no output (attachStandardOutput, answer
/// fail with EBADF, as a write to a closed descriptor would), and standard input no text.
bool wasClosedAtStart(int fd);

/// Ends the program as SIGPIPE ends cat when its standard output's reader has gone away: by that
/// signal, with nothing said, whatever the program did with SIGPIPE since. Does nothing when
/// SIGPIPE was ignored when the program started: the program is told of the failed write then,
/// as cat is.
void endByBrokenPipe();

/// What a program that writes files or talks on a terminal does first: the standard descriptors
/// made sure of; SIGPIPE and SIGXFSZ ignored, so that a reader gone away and a file size limit
/// come back as failed writes; the ending signals restore the terminal and remove unfinished
/// outputs. Fails only when /dev/null cannot be opened in place of a closed descriptor.
std::error_code prepareProgram();

/// What a program does with its signals at the start.
enum class Signals {
  /// As they are: a program that writes no file keeps SIGPIPE's default, so that a reader that
  /// goes away ends it as it ends cat (tapeshow, tapemap, tapediff).
  asTheyAre,
  /// As prepareProgram sets them up (the programs that write files or talk on a terminal).
  prepared,
};

/// The first step of every program's main: ensureStandardDescriptors, or with
/// Signals::prepared the whole of prepareProgram; SIGXFSZ ignored either way, so that a file
/// size limit is a failed write ("File too large"). Its failure concerns /dev/null, for the
/// program's error path.
Failure startProgram(Signals signals);

}  // namespace program
