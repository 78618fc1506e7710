#include "tapejoin/command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "console/program.h"
#include "tapejoin/copy.h"
#include "tapejoin/join.h"

namespace tapejoin {
namespace {

using console::kStatusDamaged;
using console::kStatusFailed;
using console::kStatusSound;

constexpr std::string_view kUsage =
    "Usage: tapejoin\n"
    "       tapejoin [--no-leader] -o OUTPUT INPUT...\n";

constexpr std::string_view kHelp =
    "Merge tape images into one: the records of every INPUT back to back, each delimiter\n"
    "written as 0, a leader of 20 zero bytes and a trailer of 20 zero bytes.\n"
    "Without arguments, ask for the files in a dialogue.\n"
    "\n"
    "  -o, --output=OUTPUT  write the merged tape image to OUTPUT (- for standard output);\n"
    "                       an existing OUTPUT is replaced only when the merge is complete\n"
    "      --no-leader      begin the output with the first record, not with 20 zero bytes\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "\n"
    "Exit status: 0 merged, 2 merged but an input was cut off inside a record, 1 a failure.\n";

struct Options {
  std::string output;
  bool leader = true;
  bool help = false;
  bool version = false;
  std::vector<std::string> inputs;
};

// Parses the options; on a usage error returns the message, otherwise an empty string.
std::string parse(int argc, char** argv, Options& options) {
  constexpr int kNoLeader = 256;
  static const option kLong[] = {{"output", required_argument, nullptr, 'o'},
                                 {"no-leader", no_argument, nullptr, kNoLeader},
                                 {"help", no_argument, nullptr, 'h'},
                                 {"version", no_argument, nullptr, 'V'},
                                 {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":o:hV", kLong, nullptr)) != -1;) {
    if (option == 'o')
      options.output = optarg;
    else if (option == kNoLeader)
      options.leader = false;
    else if (option == 'h')
      options.help = true;
    else if (option == 'V')
      options.version = true;
    else if (option == ':')
      return "option '" + std::string(argv[optind - 1]) + "' needs a file";
    else
      return "unknown option '" + std::string(argv[optind - 1]) + "'";
  }
  options.inputs.assign(argv + optind, argv + argc);
  if (options.help || options.version) return "";
  if (options.output.empty()) return "an output is needed: -o OUTPUT";
  if (options.inputs.empty()) return "at least one input is needed";
  return "";
}

int fail(JoinState& state, std::error_code error) {
  reportFailure(state, error);
  if (auto closing = closeAfterFailure(state))
    console::reportOnStandardError("tapejoin", state.outputName, closing.message());
  return kStatusFailed;
}

int merge(const Options& options) {
  JoinState state;
  state.outputName = options.output;
  if (auto error = openOutput(state, true)) return fail(state, error);
  if (options.leader) writeZeros(state.output);
  for (const std::string& input : options.inputs) {
    state.inputName = input;
    CopyOutcome outcome;
    if (auto error = copyNamedInput(state, outcome)) return fail(state, error);
    if (!outcome.hadRecords)
      console::reportOnStandardError("tapejoin", input, "No records in this input");
    if (outcome.cutOff)
      console::reportOnStandardError("tapejoin", input,
                                     "Cut off inside a record, completed with zero bytes");
  }
  if (auto error = finishOutput(state)) return fail(state, error);
  return state.inputCutOff ? kStatusDamaged : kStatusSound;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
  Options options;
  if (std::string why = parse(argc, argv, options); !why.empty())
    return console::usageError("tapejoin", why, kUsage);
  if (options.help) {
    console::writeAll(STDOUT_FILENO, std::string(kUsage) + std::string(kHelp));
    return kStatusSound;
  }
  if (options.version) {
    console::writeAll(STDOUT_FILENO, "tapejoin " TAPETOOLS_VERSION "\n");
    return kStatusSound;
  }
  return merge(options);
}

}  // namespace tapejoin
