// The steps of a merge, shared by the dialogue and the command line: open the output, copy the
// inputs one by one, write the trailer and put the output in place. A step that fails hands back
// the cause and the file it concerns; failJoin, the one error path, shows it.
#pragma once

#include <string>
#include <system_error>

#include "console/console.h"
#include "program/command_line.h"
#include "program/failure.h"
#include "program/output.h"
#include "tapecore/byte_reader.h"
#include "tapejoin/copy.h"

namespace tapejoin {

/// What tapejoin says of itself: its name, its texts, what its failures say.
extern const program::Tool kTool;

/// Which part of the run a failure ends, and so which message the dialogue shows.
enum class Phase { output, inputOpen, copy };

struct JoinState {
  console::Console console;  ///< the dialogue's; unused on a command line
  bool dialogue = false;     ///< a failure is shown on the console too
  program::OutputTarget output;
  tapecore::TapeByteReader reader;
  Phase phase = Phase::output;
  std::string outputName;
  std::string inputName;  ///< the input being opened or copied
  /// An input ended inside a record, which was completed with zeros, or held records after the
  /// zeros that ended it, which were not copied.
  bool inputDamaged = false;
};

/// Opens the output under `state.outputName`: replaced when the merge is finished, or, for
/// program::kStandardOutput when `allowStandardOutput`, standard output as it is.
program::Failure openOutput(JoinState& state, bool allowStandardOutput);

/// Opens the input `state.inputName` and copies its records. The output itself, under whatever
/// name, is refused. `outcome` tells whether the input held any record and whether it was cut off.
/// A write failure is the output's, a read failure the input's. Records left after the zeros that
/// ended the input are named on standard error, as "tapejoin: FILE: records after byte N are not
/// copied".
program::Failure copyNamedInput(JoinState& state, CopyOutcome& outcome);

/// How messages name the input `state.inputName`: on the command line "-" is standard input.
std::string inputShown(const JoinState& state);

/// Writes the trailer and closes the output, which then takes the place of its target.
program::Failure finishOutput(JoinState& state);

/// Closes everything after a failure; the output's target keeps its earlier content. Returns a
/// failure that closing an output written in place meets of its own.
program::Failure closeAfterFailure(JoinState& state);

/// The one error path of a run: every file closed; in the dialogue the message of the phase (or
/// "Input past end of file"), then the closing's own failure in a few words; the file and the
/// cause on standard error. Ctrl-C ends the program there and then. Returns status 1, as the
/// console's end gives it (program::endConsole).
int failJoin(JoinState& state, const program::Failure& failure);

}  // namespace tapejoin
