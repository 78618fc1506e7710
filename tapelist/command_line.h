// tapelist's command line, for scripts and Makefiles: list one tape image into a file, or verify
// several, with no dialogue. What the scan finds goes to standard error, one line per finding,
// naming the tape image.
#pragma once

namespace tapelist {

/// Runs tapelist as its arguments say and returns the exit status: 0 when every tape image is
/// sound, 2 when one is damaged or holds data after its trailer, 1 when a file operation failed or
/// the arguments are wrong.
int runCommandLine(int argc, char** argv);

}  // namespace tapelist
