// The map as text, tapemap's output: the counts, one line per range with its records, one per
// overlap with its records and how many words differ, then the findings, one line each.
#pragma once

#include <string>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapemap/map.h"

namespace tapemap {

/// Writes `map` as text to `out`. Fails when the findings cannot be read back.
std::error_code writeMapText(TapeMap& map, tapecore::OutputFile& out);

/// The line of text of one finding, its line feed included.
std::string findingText(const Finding& finding);

}  // namespace tapemap
