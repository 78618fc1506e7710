// jq, a real JSON parser, for the tests of the tools' JSON output.
#pragma once

#include <string>
#include <vector>

#include "tests/support/process.h"

namespace testing_support {

/// Whether jq can be run; the tests that need it are skipped without it.
bool haveJq();

/// Runs jq with `program` (and `options`, such as "-r") over `input`.
RunResult jq(const std::string& options, const std::string& program, const std::string& input);

/// Runs jq -r with the program in the file `file` of the source tree's tests/json.
RunResult jqFile(const std::string& file, const std::string& input);

/// The bytes of a name from the characters a parser read from its JSON, as the manual page
/// documents the way back: a character U+F780 to U+F7FF is the byte of its value less U+F700,
/// every other character its UTF-8.
std::string bytesOfCharacters(const std::vector<unsigned>& characters);

}  // namespace testing_support
