#include "tapejoin/join.h"

#include <unistd.h>

#include <string>

#include "console/terminal.h"
#include "program/command_line.h"
#include "program/status.h"
#include "program/tape_input.h"
#include "tapejoin/copy.h"

namespace tapejoin {
namespace {

using console::ConsoleError;

constexpr std::string_view kTool = "tapejoin";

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

void reportFailure(const program::Failure& failure) {
  bool itself = failure.cause == tapecore::sameFileError();
  program::report(kTool, failure.file, itself ? "is the output file" : failure.cause.message());
}

// The end of console input and a console that cannot be written concern no file; a reply too
// long to be a name does, the one it was to be.
bool concernsAFile(const program::Failure& failure) {
  return failure.cause != ConsoleError::endOfInput && failure.cause != ConsoleError::outputFailed;
}

// The output's failure names standard output as such, and a directory that refused the file.
std::string outputShown(const JoinState& state) {
  if (state.toStandardOutput) return std::string(program::kStandardOutputName);
  const std::string& directory = state.output.refusingDirectory();
  return directory.empty() ? state.outputName : directory;
}

}  // namespace

std::string inputShown(const JoinState& state) {
  return state.dialogue ? state.inputName : program::tapeImageShown(state.inputName);
}

program::Failure openOutput(JoinState& state, bool allowStandardOutput) {
  state.phase = Phase::output;
  state.toStandardOutput = allowStandardOutput && state.outputName == program::kStandardOutput;
  if (state.toStandardOutput) return {state.output.attach(STDOUT_FILENO), outputShown(state)};
  std::error_code error = state.output.open(state.outputName);
  return {error, outputShown(state)};
}

// Reading what is being written would make the output grow without end.
program::Failure copyNamedInput(JoinState& state, CopyOutcome& outcome) {
  state.phase = Phase::inputOpen;
  std::initializer_list<tapecore::FileIdentity> refused = {state.output.identity(),
                                                           state.output.targetIdentity()};
  // On the command line "-" is standard input; in the dialogue a reply "-" is a file.
  std::error_code error = state.dialogue
                              ? state.reader.open(state.inputName, refused)
                              : program::openTapeImage(state.reader, state.inputName, refused);
  if (error) return {error, inputShown(state)};
  state.phase = Phase::copy;
  error = copyInput(state.reader, state.output, outcome);
  state.reader.close();
  if (error) return {error, state.output.error() ? outputShown(state) : inputShown(state)};
  if (outcome.recordsLeft)
    program::report(kTool, inputShown(state),
                    "records after byte " + std::to_string(outcome.endedAt) + " are not copied");
  state.inputDamaged = state.inputDamaged || outcome.cutOff || outcome.recordsLeft;
  return {};
}

// The trailer and the closing fail as a copy does.
program::Failure finishOutput(JoinState& state) {
  state.phase = Phase::copy;
  writeZeros(state.output);
  std::error_code error = state.output.close();
  return {error, outputShown(state)};
}

program::Failure closeAfterFailure(JoinState& state) {
  state.reader.close();
  return {state.output.closeAfterFailure(), outputShown(state)};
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
  if (concernsAFile(failure)) reportFailure(failure);
  if (closing) reportFailure(closing);
  return endRun(state, program::kStatusFailed);
}

int endRun(const JoinState& state, int status) {
  std::error_code error = console::outputFailure(state.console);
  if (!error) return status;
  program::report(kTool, program::kStandardOutputName, error.message());
  return program::kStatusFailed;
}

}  // namespace tapejoin
