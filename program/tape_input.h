// Standard input where a command line reads a tape image: the operand "-", as cat takes it.
// "./-" names a file called "-"; a dialogue's reply "-" is a file of that name too, and so is
// every argument of tapeshow, which has a rule of its own (standard input is /dev/stdin there).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <system_error>

#include "tapecore/byte_reader.h"
#include "tapecore/file_identity.h"

namespace program {

/// The operand that stands for standard input where a command line reads a tape image.
inline constexpr std::string_view kStandardInput = "-";

/// How messages and headers name standard input.
inline constexpr std::string_view kStandardInputName = "standard input";

/// Opens the tape image a command line's operand names: standard input for kStandardInput, read
/// from where it stands through a descriptor of its own (so that descriptor 0 stays open),
/// otherwise the file. Standard input closed when the program started is a closed descriptor
/// (EBADF), not the /dev/null that stands in for it. `refused` as TapeByteReader::open has it.
std::error_code openTapeImage(tapecore::TapeByteReader& reader, const std::string& operand,
                              std::initializer_list<tapecore::FileIdentity> refused = {});

/// The name of a command line's tape image in messages and headers: kStandardInputName for
/// kStandardInput, otherwise the operand itself.
std::string tapeImageShown(const std::string& operand);

}  // namespace program
