// tapejoin's command line, for scripts and Makefiles: merge the named inputs into one output
// with no dialogue. Failures and findings go to standard error, each line naming its file.
#pragma once

namespace tapejoin {

/// Runs tapejoin as its arguments say and returns the exit status: 0 when the output was
/// finished, 2 when it was but an input was cut off inside a record or held records after the
/// zeros that ended it, 1 when a file operation failed or the arguments are wrong.
int runCommandLine(int argc, char** argv);

}  // namespace tapejoin
