// The steps of tapemake: open the output, build records from each text in turn, write the trailer
// and put the output in place. A step that fails hands back a program::Failure: the cause, the
// file and, for a wrong line, its number.
#pragma once

#include <string>

#include "program/failure.h"
#include "program/output.h"
#include "tapemake/build.h"

namespace tapemake {

/// The name that stands for standard input among the texts.
inline constexpr const char* kStandardInput = "-";

struct MakeState {
  program::OutputTarget output;
  RecordBuilder builder;
};

/// Opens the output, or standard output for program::kStandardOutput, and writes the leader
/// if wanted.
program::Failure openOutput(MakeState& state, const std::string& name, bool leader);

/// Reads the text `name` (kStandardInput: standard input) and adds its words to the records.
/// A record goes on from one text into the next when its addresses do. A wrong line fails with
/// its number and its lineError; a text that is the output itself, with
/// tapecore::sameFileError().
program::Failure addText(MakeState& state, const std::string& name);

/// Writes the last record and the trailer, and closes the output, which then takes the place of
/// its target.
program::Failure finishOutput(MakeState& state);

/// Closes the output after a failure; its target keeps its earlier content. Gives back only a
/// failure that closing itself meets.
program::Failure closeAfterFailure(MakeState& state);

}  // namespace tapemake
