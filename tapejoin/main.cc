// tapejoin: merges tape images into one.
//
// The dialogue asks for the output file, whether it is to begin with a zero leader, and then for
// input tape images until an empty reply. The records of every input are copied back to back,
// each delimiter written as 0, and a zero trailer ends the output. A failure ends the program with
// the message of the phase it happened in; the exit status is 0 on every path.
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

/// Which part of the run a failure ends, and so which message it shows.
enum class Phase { output, inputOpen, copy };

struct JoinState {
  Console console;
  tapecore::OutputFile output;
  tapecore::TapeByteReader reader;
  Phase phase = Phase::output;
  unsigned inputNumber = 1;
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

std::error_code askName(Console& console, const std::string& prompt, std::string& name) {
  std::string reply;
  if (auto error = console::readLine(console, prompt, reply)) return error;
  name = trimBlanks(reply);
  return {};
}

// Opens the next input; the output itself, under whatever name, is refused: reading what is
// being written would make the output grow without end.
std::error_code openInput(JoinState& state, const std::string& name) {
  if (auto error = state.reader.open(name)) return error;
  if (state.reader.identity().sameFileAs(state.output.identity())) {
    state.reader.close();
    return std::make_error_code(std::errc::device_or_resource_busy);
  }
  return {};
}

std::error_code copyOneInput(JoinState& state) {
  tapejoin::CopyOutcome outcome;
  std::error_code error = tapejoin::copyInput(state.reader, state.output, outcome);
  if (!error && !outcome.hadRecords)
    console::writeMessage(state.console, "No records in this input");
  state.reader.close();
  return error;
}

std::error_code askAndCopyInputs(JoinState& state) {
  for (;;) {
    state.phase = Phase::inputOpen;
    std::string name;
    std::string prompt = "Input file # " + std::to_string(state.inputNumber) + " : ";
    if (auto error = askName(state.console, prompt, name)) return error;
    if (name.empty()) return {};
    ++state.inputNumber;
    if (auto error = openInput(state, name)) return error;
    state.phase = Phase::copy;
    if (auto error = copyOneInput(state)) return error;
  }
}

std::error_code join(JoinState& state, const std::string& outputName) {
  state.phase = Phase::output;
  if (auto error = state.output.open(outputName)) return error;
  char leader = 'N';
  if (auto error = console::readChoice(state.console, "Output zero leader? (Y/N) ", "YN", leader))
    return error;
  if (leader == 'Y') tapejoin::writeZeros(state.output);
  if (auto error = askAndCopyInputs(state)) return error;
  state.phase = Phase::copy;  // the trailer and the closing fail as a copy does
  console::writeMessage(state.console, "Writing trailer zeros and finishing...");
  tapejoin::writeZeros(state.output);
  return state.output.close();
}

// The one error path: the message, then every file closed, keeping what was written.
int fail(JoinState& state, std::error_code error) {
  if (error == ConsoleError::interrupted) {
    state.reader.close();
    state.output.closeAfterFailure();
    console::endByInterrupt();
  }
  bool inputEnded = error == ConsoleError::endOfInput;
  console::writeMessage(state.console,
                        inputEnded ? "Input past end of file" : phaseMessage(state.phase));
  state.reader.close();
  if (auto closing = state.output.closeAfterFailure()) {
    console::writeMessage(state.console, console::describeFailure(closing));
  }
  return 0;
}

}  // namespace

int main() {
  JoinState state;
  state.console = console::openConsole();
  console::writeMessage(state.console, "");
  console::writeMessage(state.console, "ABS file merger");
  std::string outputName;
  if (auto error = askName(state.console, "Output filename: ", outputName))
    return fail(state, error);
  if (outputName.empty()) return 0;
  if (auto error = join(state, outputName)) return fail(state, error);
  return 0;
}
