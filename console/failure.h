// Names a failed file operation in a few words: for the message with which a dialogue program
// stops when even closing its files fails, and for the line on standard error that tells which
// file failed and why.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace console {

/// "Disk full" for a full disk, otherwise the system's own words for the failure.
std::string describeFailure(std::error_code error);

/// Writes "program: file: text" and a line feed to standard error, in one write: a failure and
/// its cause, or a finding about the file.
void reportOnStandardError(std::string_view program, std::string_view file, std::string_view text);

}  // namespace console
