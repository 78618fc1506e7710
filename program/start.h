// How a program starts: with its standard descriptors in place and its signals set up.
#pragma once

#include <system_error>

namespace program {

/// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed, so that no file the
/// program opens later takes the place of standard input, output or error and gets its text.
/// Call it first thing in main. What was closed stays known as closed: an output or a help text
/// meant for it fails as a write to a closed descriptor would (tapecore::markClosedAtStart).
std::error_code ensureStandardDescriptors();

/// What a program that writes files or talks on a terminal does first: the standard descriptors
/// made sure of; SIGPIPE and SIGXFSZ ignored, so that a reader gone away and a file size limit
/// come back as failed writes; the ending signals restore the terminal and remove unfinished
/// outputs. Fails only when /dev/null cannot be opened in place of a closed descriptor.
std::error_code prepareProgram();

}  // namespace program
