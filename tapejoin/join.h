// The steps of a merge, shared by the dialogue and the command line: open the output, copy the
// inputs one by one, write the trailer and put the output in place. A failure is handed back
// with the phase it happened in, which decides the dialogue's message.
#pragma once

#include <string>
#include <system_error>

#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapejoin/copy.h"

namespace tapejoin {

/// Which part of the run a failure ends, and so which message it shows.
enum class Phase { output, inputOpen, copy };

struct JoinState {
  tapecore::OutputFile output;
  tapecore::TapeByteReader reader;
  Phase phase = Phase::output;
  std::string outputName;
  std::string inputName;  ///< the input being opened or copied; empty while finishing
  /// An input ended inside a record, which was completed with zeros, or held records after the
  /// zeros that ended it, which were not copied.
  bool inputDamaged = false;
};

/// Opens the output under `state.outputName`: replaced when the merge is finished, or, for
/// program::kStandardOutput when `allowStandardOutput`, standard output as it is.
std::error_code openOutput(JoinState& state, bool allowStandardOutput);

/// Opens the input `state.inputName` and copies its records. The output itself, under whatever
/// name, is refused. `outcome` tells whether the input held any record and whether it was cut off.
/// Records left after the zeros that ended the input are told on standard error, as
/// "tapejoin: FILE: records after byte N are not copied".
std::error_code copyNamedInput(JoinState& state, CopyOutcome& outcome);

/// Writes the trailer and closes the output, which then takes the place of its target.
std::error_code finishOutput(JoinState& state);

/// Closes everything after a failure; the output's target keeps its earlier content. Returns a
/// failure that closing an output written in place meets of its own.
std::error_code closeAfterFailure(JoinState& state);

/// Names the file a failure concerns and the cause on standard error, as "tapejoin: FILE: CAUSE".
/// A write failure is the output's in any phase.
void reportFailure(const JoinState& state, std::error_code error);

}  // namespace tapejoin
