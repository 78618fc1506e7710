#include "tapejoin/join.h"

#include <unistd.h>

#include <string>

#include "program/command_line.h"
#include "program/report.h"
#include "tapejoin/copy.h"

namespace tapejoin {

std::error_code openOutput(JoinState& state, bool allowStandardOutput) {
  state.phase = Phase::output;
  if (allowStandardOutput && state.outputName == program::kStandardOutput) {
    state.output.attach(STDOUT_FILENO);
    return {};
  }
  return state.output.open(state.outputName);
}

// Reading what is being written would make the output grow without end.
std::error_code copyNamedInput(JoinState& state, CopyOutcome& outcome) {
  state.phase = Phase::inputOpen;
  if (auto error = state.reader.open(state.inputName,
                                     {state.output.identity(), state.output.targetIdentity()}))
    return error;
  state.phase = Phase::copy;
  std::error_code error = copyInput(state.reader, state.output, outcome);
  state.reader.close();
  if (error) return error;
  if (outcome.recordsLeft)
    program::report("tapejoin", state.inputName,
                    "records after byte " + std::to_string(outcome.endedAt) + " are not copied");
  state.inputDamaged = state.inputDamaged || outcome.cutOff || outcome.recordsLeft;
  return {};
}

// The trailer and the closing fail as a copy does.
std::error_code finishOutput(JoinState& state) {
  state.phase = Phase::copy;
  state.inputName.clear();
  writeZeros(state.output);
  return state.output.close();
}

std::error_code closeAfterFailure(JoinState& state) {
  state.reader.close();
  return state.output.closeAfterFailure();
}

void reportFailure(const JoinState& state, std::error_code error) {
  bool input = state.phase == Phase::inputOpen ||
               (state.phase == Phase::copy && !state.output.error() && !state.inputName.empty());
  bool itself = error == tapecore::sameFileError();
  program::report("tapejoin", input ? state.inputName : state.outputName,
                  itself ? "is the output file" : error.message());
}

}  // namespace tapejoin
