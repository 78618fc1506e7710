// tapemap's map as JSON, a writer beside the text (tapemap/text.h) that takes the same TapeMap:
// one object per file, on one line, with the same numbers as the text.
#pragma once

#include <string>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapemap/map.h"

namespace tapemap {

/// Writes `map` as one line of JSON, an object naming the file and its status. Fails when the
/// findings cannot be read back.
std::error_code writeMapJson(TapeMap& map, const std::string& name, int status,
                             tapecore::OutputFile& out);

/// The line of a file whose map failed with `error`.
void writeFailureJson(const std::string& name, std::error_code error, tapecore::OutputFile& out);

}  // namespace tapemap
