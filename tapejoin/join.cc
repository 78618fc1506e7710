#include "tapejoin/join.h"

#include <string>

#include "console/terminal.h"
#include "program/report.h"
#include "program/status.h"
#include "program/tape_input.h"
#include "tapejoin/copy.h"

namespace tapejoin {
namespace {

using console::ConsoleError;

const char* phaseMessage(Phase phase) {
  switch (phase) {
    case Phase::output:
      return "Can't open output file";
    case Phase::inputOpen:
      return "Can't read input file";
    case Phase::copy:
      return "An error has occurred";
  }
  return "";
}

// The end of console input and a console that cannot be written concern no file; a reply too
// long to be a name does, the one it was to be.
bool concernsAFile(const program::Failure& failure) {
  // An interrupt is not tested here because failJoin ends the program on it before asking.
  return failure.cause != ConsoleError::endOfInput && failure.cause != ConsoleError::outputFailed;
}

}  // namespace

std::string inputShown(const JoinState& state) {
  return state.dialogue ? state.inputName : program::tapeImageShown(state.inputName);
}

program::Failure openOutput(JoinState& state, bool allowStandardOutput) {
  state.phase = Phase::output;
  return program::openTarget(state.output, state.outputName, allowStandardOutput);
}

// Reading what is being written would make the output grow without end.
program::Failure copyNamedInput(JoinState& state, CopyOutcome& outcome) {
  state.phase = Phase::inputOpen;
  tapecore::OutputFile& output = state.output.file;
  std::initializer_list<tapecore::FileIdentity> refused = {output.identity(),
                                                           output.targetIdentity()};
  // On the command line "-" is standard input; in the dialogue a reply "-" is a file.
  std::error_code error = state.dialogue
                              ? state.reader.open(state.inputName, refused)
                              : program::openTapeImage(state.reader, state.inputName, refused);
  if (error) return {error, inputShown(state)};
  state.phase = Phase::copy;
  error = copyInput(state.reader, output, outcome);
  state.reader.close();
  if (error) return {error, output.error() ? program::shownName(state.output) : inputShown(state)};
  if (outcome.recordsLeft)
    program::report(kTool.name, inputShown(state),
                    "records after byte " + std::to_string(outcome.endedAt) + " are not copied");
  state.inputDamaged = state.inputDamaged || outcome.cutOff || outcome.recordsLeft;
  return {};
}

// The trailer and the closing fail as a copy does.
program::Failure finishOutput(JoinState& state) {
  state.phase = Phase::copy;
  writeZeros(state.output.file);
  return program::closeTarget(state.output);
}

program::Failure closeAfterFailure(JoinState& state) {
  state.reader.close();
  return program::closeTargetAfterFailure(state.output);
}

int failJoin(JoinState& state, const program::Failure& failure) {
  program::Failure closing = closeAfterFailure(state);
  if (failure.cause == ConsoleError::interrupted) console::endByInterrupt();
  if (state.dialogue) {
    if (failure.cause == ConsoleError::endOfInput)
      console::writeMessage(state.console, "Input past end of file");
    else if (concernsAFile(failure))
      console::writeMessage(state.console, phaseMessage(state.phase));
    if (closing) console::writeMessage(state.console, program::describeFailure(closing.cause));
  }
  return program::endConsole(
      kTool, state.console,
      program::fail(kTool, concernsAFile(failure) ? failure : program::Failure{}, closing));
}

}  // namespace tapejoin
