/*
 * Runs a merge from the arguments alone. runCommandLine parses them, takeOptions turns the parsed
 * line into Options, and merge drives the shared steps over one JoinState: output opened, leader,
 * inputs in the order given, trailer and closing. The output has to be open before the first
 * input, because copyNamedInput compares each input with it. A step that fails goes straight to
 * failJoin, whose result is the exit status.
 */
#include "tapejoin/command_line.h"

#include <string>
#include <string_view>
#include <vector>

#include "program/command_line.h"
#include "program/output.h"
#include "program/report.h"
#include "program/status.h"
#include "tapejoin/copy.h"
#include "tapejoin/join.h"

namespace tapejoin {
namespace {

using program::kStatusDamaged;
using program::kStatusFailed;
using program::kStatusSound;

constexpr std::string_view kHelp =
    "Merge tape images into one: the records of every INPUT back to back, each delimiter\n"
    "written as 0, a leader of 20 zero bytes and a trailer of 20 zero bytes.\n"
    "Without arguments, ask for the files in a dialogue.\n"
    "\n"
    "  -o, --output=OUTPUT  write the merged tape image to OUTPUT (- for standard output);\n"
    "                       an existing OUTPUT is replaced only when the merge is complete\n"
    "      --no-leader      begin the output with the first record, not with 20 zero bytes\n"
    "  INPUT -              read standard input\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "      --               end the options\n"
    "\n"
    "Exit status: 0 merged, 2 merged but an input was cut off inside a record or held\n"
    "records after the four zeros that ended it, 1 a failure.\n";

constexpr int kOutput = 'o';
// An id for an option without a letter; 256 is above every single-byte character, so it cannot
// equal a letter used as an id.
constexpr int kNoLeader = 256;
constexpr program::Option kOptions[] = {{kOutput, 'o', "output", "a file"},
                                        {kNoLeader, 0, "no-leader"}};

struct Options {
  std::string output;
  bool leader = true;
  std::vector<std::string> inputs;
};

// Takes the options of a command line that runs; on a usage error returns the message,
// otherwise an empty string.
std::string takeOptions(const program::CommandLine& line, Options& options) {
  bool outputGiven = false;
  for (const program::GivenOption& given : line.options) {
    // Every id other than kNoLeader is taken as the output here, so a new entry in kOptions needs
    // its own branch.
    if (given.id == kNoLeader) {
      options.leader = false;
    } else if (outputGiven) {
      // The flag, not an empty name, marks the first -o, so -o "" followed by -o x is still told
      // as given twice.
      return "one output only: " + given.spelling + " is given twice";
    } else {
      options.output = given.value;
      outputGiven = true;
    }
  }
  options.inputs = line.operands;
  // An empty name counts as no output, so -o "" ends here too.
  if (options.output.empty()) return "an output is needed: -o OUTPUT";
  if (options.inputs.empty()) return "at least one input is needed";
  return "";
}

int merge(const Options& options) {
  // `dialogue` stays false, which makes copyNamedInput read standard input for "-" and keeps
  // failJoin's messages off the console.
  JoinState state;
  state.outputName = options.output;
  if (auto failure = openOutput(state, true)) return failJoin(state, failure);
  // Written once, ahead of all inputs. Two inputs with 100 and 50 bytes of records give 20 + 100 +
  // 50 + 20 = 190 bytes, or 170 with --no-leader.
  if (options.leader) writeZeros(state.output.file);
  for (const std::string& input : options.inputs) {
    state.inputName = input;
    CopyOutcome outcome;
    if (auto failure = copyNamedInput(state, outcome)) return failJoin(state, failure);
    std::string shown = inputShown(state);
    // Only a finding: an input without records leaves inputDamaged alone, so the status can still
    // be 0.
    if (!outcome.hadRecords) program::report(kTool.name, shown, "No records in this input");
    if (outcome.cutOff)
      program::report(kTool.name, shown, "Cut off inside a record, completed with zero bytes");
  }
  if (auto failure = finishOutput(state)) return failJoin(state, failure);
  // inputDamaged is never cleared between inputs, so one damaged input among several gives status
  // 2 although the output was finished.
  return program::endConsole(kTool, state.console,
                             state.inputDamaged ? kStatusDamaged : kStatusSound);
}

}  // namespace

const program::Tool kTool{
    .name = "tapejoin",
    .usage =
        "Usage: tapejoin\n"
        "       tapejoin [--no-leader] -o OUTPUT INPUT...\n",
    .help = kHelp,
    .options = kOptions,
};

int runCommandLine(int argc, char** argv) {
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  Options options;
  // runs() is asked again below, so that a message just stored in line.wrong leads to answer() and
  // not to merge().
  if (line.runs()) line.wrong = takeOptions(line, options);
  if (!line.runs()) return program::answer(kTool, line);
  return merge(options);
}

}  // namespace tapejoin
