// The steps of tapemake: open the output, build records from each text in turn, write the trailer
// and put the output in place. A failure comes back as the file it concerns and its reason.
#pragma once

#include <string>

#include "tapecore/buffered_file.h"
#include "tapemake/build.h"

namespace tapemake {

/// The name that stands for standard input among the texts.
inline constexpr const char* kStandardInput = "-";

struct MakeState {
  tapecore::OutputFile output;
  RecordBuilder builder;
};

/// What went wrong, and where: a file, or a file and a line ("FILE:LINE").
struct Failure {
  std::string where;
  std::string reason;
  bool failed() const { return !reason.empty(); }
};

/// Opens the output, or standard output for program::kStandardOutput, and writes the leader
/// if wanted.
Failure openOutput(MakeState& state, const std::string& name, bool leader);

/// Reads the text `name` (kStandardInput: standard input) and adds its words to the records.
/// A record goes on from one text into the next when its addresses do.
Failure addText(MakeState& state, const std::string& name);

/// Writes the last record and the trailer, and closes the output, which then takes the place of
/// its target.
Failure finishOutput(MakeState& state, const std::string& name);

/// Closes the output after a failure; its target keeps its earlier content.
void closeAfterFailure(MakeState& state);

}  // namespace tapemake
