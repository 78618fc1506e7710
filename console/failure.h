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

/// `name` as a line may show it: control characters in caret notation (^A, ^[, ^?, and M-^[ for
/// the C1 control U+009B, encoded or a lone byte), so that no byte of a name can move a
/// terminal's cursor or change its colours; an empty name as ''.
std::string visibleName(std::string_view name);

/// Writes "program: file: text" and a line feed to standard error, in one write: a failure and
/// its cause, or a finding about the file. The file's name is shown as visibleName gives it.
void reportOnStandardError(std::string_view program, std::string_view file, std::string_view text);

/// Names the failure of a console that can no longer be written, on standard error, where a
/// reader may still be.
void reportConsoleFailure(std::string_view program, std::error_code error);

}  // namespace console
