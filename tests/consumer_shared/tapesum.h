// The shared library of the consumer test: tells about the first record of a tape image.
#pragma once

#include <string>

/// The count, address and stored checksum of the first record in `path`, in octal, and whether
/// the checksum is right; or why there is none.
std::string firstRecordSummary(const std::string& path);
