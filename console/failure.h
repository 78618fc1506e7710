// Names a failed file operation in a few words, for the message with which a dialogue program
// stops when even closing its files fails.
#pragma once

#include <string>
#include <system_error>

namespace console {

/// "Disk full" for a full disk, otherwise the system's own words for the failure.
std::string describeFailure(std::error_code error);

}  // namespace console
