// tapejoin: merges tape images into one.
//
// The dialogue asks for the output file, whether it is to begin with a zero leader, and then for
// input tape images until an empty reply. The records of every input are copied back to back,
// each delimiter written as 0, and a zero trailer ends the output. The output replaces the file
// of its name only once it is complete. A failure ends the program with the message of the phase
// it happened in, and a line on standard error that names the file and the cause.
//
// Exit status: 0 when the trailer was written and the output closed, or at an empty first reply;
// 2 when it was, but an input was cut off inside a record (completed with zeros); 1 when the job
// was not done (a phase message, console input ran out, the console could not be written).
#include <csignal>
#include <string>
#include <system_error>

#include "console/console.h"
#include "console/failure.h"
#include "console/terminal.h"
#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapejoin/copy.h"

namespace {

using console::Console;
using console::ConsoleError;

constexpr int kStatusSound = 0;
constexpr int kStatusFailed = 1;
constexpr int kStatusDamaged = 2;

/// Which part of the run a failure ends, and so which message it shows.
enum class Phase { output, inputOpen, copy };

struct JoinState {
  Console console;
  tapecore::OutputFile output;
  tapecore::TapeByteReader reader;
  Phase phase = Phase::output;
  unsigned inputNumber = 1;
  std::string outputName;
  std::string inputName;
  bool inputCutOff = false;  ///< an input ended inside a record, which was completed with zeros
};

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

// Blanks (spaces only) go from the end, then from the start; everything else is the name.
std::string trimBlanks(std::string reply) {
  reply.erase(reply.find_last_not_of(' ') + 1);
  reply.erase(0, reply.find_first_not_of(' '));
  return reply;
}

// A piped reply too long to be a name still gives its first bytes, for the failure's report.
std::error_code askName(Console& console, const std::string& prompt, std::string& name) {
  std::string reply;
  std::error_code error = console::readLine(console, prompt, reply);
  name = trimBlanks(reply);
  return error;
}

// The output itself, under whatever name, is refused as an input: reading what is being written
// would make the output grow without end.
std::error_code openInput(JoinState& state) {
  return state.reader.open(state.inputName,
                           {state.output.identity(), state.output.targetIdentity()});
}

std::error_code copyOneInput(JoinState& state) {
  bool hadRecords = true;
  std::error_code error = tapejoin::copyInput(state.reader, state.output, hadRecords);
  if (!error && !hadRecords) console::writeMessage(state.console, "No records in this input");
  state.reader.close();
  return error;
}

std::error_code askAndCopyInputs(JoinState& state) {
  for (;;) {
    state.phase = Phase::inputOpen;
    std::string prompt = "Input file # " + std::to_string(state.inputNumber) + " : ";
    if (auto error = askName(state.console, prompt, state.inputName)) return error;
    if (state.inputName.empty()) return {};
    ++state.inputNumber;
    if (auto error = openInput(state)) return error;
    state.phase = Phase::copy;
    if (auto error = copyOneInput(state)) return error;
  }
}

std::error_code join(JoinState& state) {
  state.phase = Phase::output;
  if (auto error = state.output.open(state.outputName)) return error;
  char leader = 'N';
  if (auto error = console::readChoice(state.console, "Output zero leader? (Y/N) ", "YN", leader))
    return error;
  if (leader == 'Y') tapejoin::writeZeros(state.output);
  if (auto error = askAndCopyInputs(state)) return error;
  state.phase = Phase::copy;  // the trailer and the closing fail as a copy does
  state.inputName.clear();
  console::writeMessage(state.console, "Writing trailer zeros and finishing...");
  tapejoin::writeZeros(state.output);
  return state.output.close();
}

// The file a failure of `phase` concerns: a write failure is the output's in any phase.
const std::string& failedFile(const JoinState& state) {
  bool input = state.phase == Phase::inputOpen ||
               (state.phase == Phase::copy && !state.output.error() && !state.inputName.empty());
  return input ? state.inputName : state.outputName;
}

void reportFailure(const JoinState& state, std::error_code error) {
  bool itself = error == tapecore::sameFileError();
  console::reportFailure("tapejoin", failedFile(state),
                         itself ? "is the output file" : error.message());
}

// The one error path: the message, the report, then every file closed; an unfinished output
// leaves its target as it was.
int fail(JoinState& state, std::error_code error) {
  state.reader.close();
  if (error == ConsoleError::interrupted) {
    state.output.closeAfterFailure();
    console::endByInterrupt();
  }
  if (error == ConsoleError::endOfInput) {
    console::writeMessage(state.console, "Input past end of file");
  } else if (error != ConsoleError::outputFailed) {
    console::writeMessage(state.console, phaseMessage(state.phase));
    reportFailure(state, error);
  }
  if (auto closing = state.output.closeAfterFailure()) {
    console::writeMessage(state.console, console::describeFailure(closing));
    console::reportFailure("tapejoin", state.outputName, closing.message());
  }
  return kStatusFailed;
}

}  // namespace

int main() {
  tapecore::ensureStandardDescriptors();
  std::signal(SIGPIPE, SIG_IGN);  // an output or console gone away is a failure to report
  std::signal(SIGXFSZ, SIG_IGN);
  console::handleEndingSignals(tapecore::removeUnfinishedOutputs);
  JoinState state;
  state.console = console::openConsole();
  console::writeMessage(state.console, "");
  console::writeMessage(state.console, "ABS file merger");
  if (auto error = askName(state.console, "Output filename: ", state.outputName))
    return fail(state, error);
  if (state.outputName.empty()) return kStatusSound;
  if (auto error = join(state)) return fail(state, error);
  if (state.console.outputFailed) return kStatusFailed;
  return state.inputCutOff ? kStatusDamaged : kStatusSound;
}
