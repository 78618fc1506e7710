// The words a program uses for a failure, and the one line on standard error that names a file
// and what befell it.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace program {

/// "Disk full" for a full disk, otherwise the system's own words for the failure: for the message
/// with which a dialogue stops when even closing its files fails.
std::string describeFailure(std::error_code error);

/// Writes "tool: file: text" and a line feed to standard error, in one write: a failure and its
/// cause, or a finding about the file. The file's name is shown as console::visibleName gives
/// it, so that no byte of a name reaches the terminal raw. Best effort: with standard error gone
/// there is nobody left to tell.
void report(std::string_view tool, std::string_view file, std::string_view text);

/// The name report() gives standard output when it cannot be written.
inline constexpr std::string_view kStandardOutputName = "standard output";

}  // namespace program
