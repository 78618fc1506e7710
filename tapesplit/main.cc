// tapesplit: writes each section of a tape image as a tape image of its own.
//
//   tapesplit [--zeros N] [-p PREFIX] [-n] FILE
//
// A section is the records between runs of at least N zero bytes (4 unless --zeros says
// otherwise, where tapejoin stops), each written as PREFIX-1.abs, PREFIX-2.abs, ... with a leader
// and a trailer of 20 zeros (tapesplit/split.h). One line per section on standard output tells
// its name, its records and words and where they stand in FILE; --dry-run tells it without
// writing. The sections take their names only when all of them are written (tapesplit/sections.h).
//
// Exit status: 0 written and sound; 2 written, but a section holds a checksum error, a record cut
// off or a delimiter that is not 0, each named on standard error with its section; 1 not done
// (a file that cannot be read or written, a wrong command line), with no section written.
#include <charconv>
#include <string>
#include <string_view>

#include "program/command_line.h"
#include "program/report.h"
#include "program/start.h"
#include "program/status.h"
#include "tapesplit/sections.h"
#include "tapesplit/split.h"

namespace {

using program::kStatusDamaged;
using program::kStatusFailed;
using program::kStatusSound;
using tapesplit::Options;
using tapesplit::SplitState;

constexpr std::string_view kHelp =
    "Write each section of the tape image FILE (- for standard input) as a tape image of\n"
    "its own: the records between runs of at least N zero bytes, byte for byte, with a\n"
    "leader and a trailer of 20 zero bytes, as PREFIX-1.abs, PREFIX-2.abs, ...\n"
    "One line per section tells its name, records, words and offsets in FILE.\n"
    "\n"
    "      --zeros=N        zero bytes after a record that end a section (default 4)\n"
    "  -p, --prefix=PREFIX  name the sections PREFIX-K.abs (default: FILE's name without\n"
    "                       .abs, in the current directory; needed for standard input)\n"
    "  -n, --dry-run        tell the sections, write nothing\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "      --               end the options\n"
    "\n"
    "The sections take their names only once all of them are written; a run that fails\n"
    "leaves none of them.\n"
    "\n"
    "Exit status: 0 written, 2 written but a section holds a checksum error, a record cut\n"
    "off or a delimiter not 0, 1 a failure.\n";

constexpr int kZeros = 256;
constexpr program::Option kOptions[] = {
    {kZeros, 0, "zeros", "a number"}, {'p', 'p', "prefix", "a prefix"}, {'n', 'n', "dry-run"}};

const program::Tool kTool{
    .name = "tapesplit",
    .usage = "Usage: tapesplit [--zeros N] [-p PREFIX] [-n] FILE\n",
    .help = kHelp,
    .options = kOptions,
};

bool readCount(const std::string& text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && value > 0;
}

// Takes the options of a command line that runs; on a usage error returns the message,
// otherwise an empty string.
std::string takeOptions(const program::CommandLine& line, Options& options) {
  for (const program::GivenOption& given : line.options) {
    if (given.id == 'n') {
      options.dryRun = true;
    } else if (given.id == 'p') {
      if (given.value.empty()) return "the prefix may not be empty";
      options.prefix = given.value;
    } else if (!readCount(given.value, options.zeros)) {
      return "--zeros takes a number from 1 on: " + given.value;
    }
  }
  if (line.operands.size() != 1) return "one tape image is needed: FILE";
  options.file = line.operands[0];
  if (options.prefix.empty()) options.prefix = tapesplit::defaultPrefix(options.file);
  if (options.prefix.empty()) return "standard input has no name to take: -p PREFIX is needed";
  return "";
}

int endSplit(SplitState& state) {
  if (auto failure = tapesplit::endOutput(state)) return tapesplit::failSplit(state, failure);
  return state.damaged ? kStatusDamaged : kStatusSound;
}

int split(const Options& options) {
  SplitState state;
  state.options = options;
  if (auto failure = tapesplit::openInput(state)) return tapesplit::failSplit(state, failure);
  if (auto failure = tapesplit::countSections(state)) return tapesplit::failSplit(state, failure);
  if (state.sections == 0) {
    program::report("tapesplit", state.shownInput, "no records: no section written");
    return endSplit(state);
  }
  program::Failure opened =
      options.dryRun ? tapesplit::refuseTheInput(state) : tapesplit::openOutputs(state);
  if (opened) return tapesplit::failSplit(state, opened);
  if (auto failure = tapesplit::writeSections(state)) return tapesplit::failSplit(state, failure);
  if (!options.dryRun)
    if (auto failure = tapesplit::placeSections(state)) return tapesplit::failSplit(state, failure);
  return endSplit(state);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto error = program::prepareProgram()) {
    program::report("tapesplit", "/dev/null", error.message());
    return kStatusFailed;
  }
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  Options options;
  if (line.runs()) line.wrong = takeOptions(line, options);
  if (!line.runs()) return program::answer(kTool, line);
  return split(options);
}
