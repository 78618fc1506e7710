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
// after the zeros that ended it (not copied, and named on standard error); 1 when the job was not
// done (a phase message, console input ran out, the console could not be written).
#include <string>
#include <system_error>

#include "console/console.h"
#include "console/terminal.h"
#include "program/failure.h"
#include "program/output.h"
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
  tapejoin::JoinState join;
  unsigned inputNumber = 1;
};

// Blanks (spaces only) go from the end, then from the start; everything else is the name.
std::string trimBlanks(std::string reply) {
  reply.erase(reply.find_last_not_of(' ') + 1);
  reply.erase(0, reply.find_first_not_of(' '));
  return reply;
}

// A piped reply too long to be a name still gives its first bytes, for the failure's report.
program::Failure askName(Console& console, const std::string& prompt, std::string& name) {
  std::string reply;
  std::error_code error = console::readLine(console, prompt, reply);
  name = trimBlanks(reply);
  return {error, name};
}

program::Failure askAndCopyInputs(Dialogue& dialogue) {
  tapejoin::JoinState& join = dialogue.join;
  for (;;) {
    join.phase = Phase::inputOpen;
    std::string prompt = "Input file # " + std::to_string(dialogue.inputNumber) + " : ";
    if (auto failure = askName(join.console, prompt, join.inputName)) return failure;
    if (join.inputName.empty()) return {};
    ++dialogue.inputNumber;
    tapejoin::CopyOutcome outcome;
    if (auto failure = tapejoin::copyNamedInput(join, outcome)) return failure;
    if (!outcome.hadRecords) console::writeMessage(join.console, "No records in this input");
  }
}

program::Failure join(Dialogue& dialogue) {
  tapejoin::JoinState& join = dialogue.join;
  if (auto failure = tapejoin::openOutput(join, false)) return failure;
  char leader = 'N';
  if (auto error = console::readChoice(join.console, "Output zero leader? (Y/N) ", "YN", leader))
    return {error, join.outputName};
  if (leader == 'Y') tapejoin::writeZeros(join.output.file);
  if (auto failure = askAndCopyInputs(dialogue)) return failure;
  console::writeMessage(join.console, "Writing trailer zeros and finishing...");
  return tapejoin::finishOutput(join);
}

int runDialogue() {
  Dialogue dialogue;
  tapejoin::JoinState& join = dialogue.join;
  join.console = console::openConsole();
  join.dialogue = true;
  console::writeMessage(join.console, "");
  console::writeMessage(join.console, "ABS file merger");
  if (auto failure = askName(join.console, "Output filename: ", join.outputName))
    return tapejoin::failJoin(join, failure);
  if (join.outputName.empty()) return kStatusSound;
  if (auto failure = ::join(dialogue)) return tapejoin::failJoin(join, failure);
  return program::endConsole(tapejoin::kTool, join.console,
                             join.inputDamaged ? kStatusDamaged : kStatusSound);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failure = program::startProgram(program::Signals::prepared))
    return program::fail(tapejoin::kTool, failure);
  program::endOnFailedAllocation(tapejoin::kTool);
  return argc > 1 ? tapejoin::runCommandLine(argc, argv) : runDialogue();
}
