// tapesplit's command line: its options, texts and usage errors.
#pragma once

#include <string>

#include "program/command_line.h"
#include "tapesplit/sections.h"

namespace tapesplit {

/// What tapesplit says of itself: its usage, help and options.
extern const program::Tool kTool;

/// Takes the options and the file of a command line that runs into `options`, the prefix made
/// from the file's name where none is given; on a usage error returns the message, otherwise an
/// empty string.
std::string takeOptions(const program::CommandLine& line, Options& options);

}  // namespace tapesplit
