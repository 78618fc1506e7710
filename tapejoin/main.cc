// tapejoin: merges tape images into one.
//
// The dialogue asks for the output file, whether it is to begin with a zero leader, and then for
// input tape images until an empty reply. The records of every input are copied back to back,
// each delimiter written as 0, and a zero trailer ends the output. The output replaces the file
// of its name only once it is complete. A failure ends the program with the message of the phase
// it happened in, and a line on standard error that names the file and the cause. With
// arguments, tapejoin merges the files they name without a dialogue (tapejoin/command_line.h).
//
// Exit status: 0 when the trailer was written and the output closed, or at an empty first reply;
// 2 when it was, but an input was cut off inside a record (completed with zeros) or held records
// after the zeros that ended it (not copied, and told on standard error); 1 when the job was not
// done (a phase message, console input ran out, the console could not be written).
#include <string>
#include <system_error>

#include "console/console.h"
#include "console/terminal.h"
#include "program/report.h"
#include "program/start.h"
#include "program/status.h"
#include "tapejoin/command_line.h"
#include "tapejoin/copy.h"
#include "tapejoin/join.h"

namespace {

using console::Console;
using console::ConsoleError;
using tapejoin::Phase;

using program::kStatusDamaged;
using program::kStatusFailed;
using program::kStatusSound;

struct Dialogue {
  Console console;
  tapejoin::JoinState join;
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

// A piped reply too long to be a name still gives its first bytes, for the failure's report.
std::error_code askName(Console& console, const std::string& prompt, std::string& name) {
  std::string reply;
  std::error_code error = console::readLine(console, prompt, reply);
  name = trimBlanks(reply);
  return error;
}

std::error_code askAndCopyInputs(Dialogue& dialogue) {
  for (;;) {
    dialogue.join.phase = Phase::inputOpen;
    std::string prompt = "Input file # " + std::to_string(dialogue.inputNumber) + " : ";
    if (auto error = askName(dialogue.console, prompt, dialogue.join.inputName)) return error;
    if (dialogue.join.inputName.empty()) return {};
    ++dialogue.inputNumber;
    tapejoin::CopyOutcome outcome;
    if (auto error = tapejoin::copyNamedInput(dialogue.join, outcome)) return error;
    if (!outcome.hadRecords) console::writeMessage(dialogue.console, "No records in this input");
  }
}

std::error_code join(Dialogue& dialogue) {
  if (auto error = tapejoin::openOutput(dialogue.join, false)) return error;
  char leader = 'N';
  if (auto error =
          console::readChoice(dialogue.console, "Output zero leader? (Y/N) ", "YN", leader))
    return error;
  if (leader == 'Y') tapejoin::writeZeros(dialogue.join.output);
  if (auto error = askAndCopyInputs(dialogue)) return error;
  console::writeMessage(dialogue.console, "Writing trailer zeros and finishing...");
  return tapejoin::finishOutput(dialogue.join);
}

// The one error path: the message, the report, then every file closed; an unfinished output
// leaves its target as it was.
int fail(Dialogue& dialogue, std::error_code error) {
  if (error == ConsoleError::interrupted) {
    tapejoin::closeAfterFailure(dialogue.join);
    console::endByInterrupt();
  }
  if (error == ConsoleError::endOfInput) {
    console::writeMessage(dialogue.console, "Input past end of file");
  } else if (error != ConsoleError::outputFailed) {
    console::writeMessage(dialogue.console, phaseMessage(dialogue.join.phase));
    tapejoin::reportFailure(dialogue.join, error);
  }
  if (auto closing = tapejoin::closeAfterFailure(dialogue.join)) {
    console::writeMessage(dialogue.console, program::describeFailure(closing));
    program::report("tapejoin", dialogue.join.outputName, closing.message());
  }
  if (dialogue.console.outputFailed)
    program::report("tapejoin", program::kStandardOutputName,
                    dialogue.console.outputError.message());
  return kStatusFailed;
}

int runDialogue() {
  Dialogue dialogue;
  dialogue.console = console::openConsole();
  console::writeMessage(dialogue.console, "");
  console::writeMessage(dialogue.console, "ABS file merger");
  if (auto error = askName(dialogue.console, "Output filename: ", dialogue.join.outputName))
    return fail(dialogue, error);
  if (dialogue.join.outputName.empty()) return kStatusSound;
  if (auto error = join(dialogue)) return fail(dialogue, error);
  if (dialogue.console.outputFailed) {
    program::report("tapejoin", program::kStandardOutputName,
                    dialogue.console.outputError.message());
    return kStatusFailed;
  }
  return dialogue.join.inputDamaged ? kStatusDamaged : kStatusSound;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto error = program::prepareProgram()) {
    program::report("tapejoin", "/dev/null", error.message());
    return kStatusFailed;
  }
  return argc > 1 ? tapejoin::runCommandLine(argc, argv) : runDialogue();
}
