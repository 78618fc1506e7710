// tapediff: compares what two tape images load, address by address.
//
//   tapediff [-q | --brief] A B
//
// Leaders, gaps, trailers and record boundaries make no difference: only the words each image
// loads, every record of the file read, later records over earlier ones. One line per address
// where the loads differ: the address, A's word and B's word in octal, "------" where one of them
// loads nothing. With -q, only a line that says they differ.
//
// Exit status, as cmp and diff have it: 0 the same load, 1 different, 2 trouble (a file that
// cannot be read, standard output that cannot be written, a wrong command line). A damaged image
// (a checksum error, a cut record) is compared as it loads, with a note on standard error.
#include <memory>
#include <string>
#include <string_view>

#include "program/command_line.h"
#include "program/failure.h"
#include "program/output.h"
#include "program/report.h"
#include "program/start.h"
#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapediff/diff.h"

namespace {

// The statuses of a comparison, which are not those of the other tools.
constexpr int kStatusSame = 0;
constexpr int kStatusDifferent = 1;
constexpr int kStatusTrouble = 2;

constexpr std::string_view kHelp =
    "Compare what the tape images A and B load, address by address, whatever their\n"
    "leaders, gaps, trailers and record boundaries. One line per address where they\n"
    "differ: the address, A's word and B's word in octal, ------ where one loads nothing.\n"
    "\n"
    "  -q, --brief    say only whether they differ\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "      --         end the options\n"
    "\n"
    "Exit status: 0 the same load, 1 different, 2 trouble.\n";

constexpr int kBrief = 'q';
constexpr program::Option kOptions[] = {{kBrief, 'q', "brief"}};

const program::Tool kTool{
    .name = "tapediff",
    .usage = "Usage: tapediff [-q | --brief] A B\n",
    .help = kHelp,
    .options = kOptions,
    .failedStatus = kStatusTrouble,
};

struct Comparison {
  std::string names[2];
  std::unique_ptr<tapediff::LoadedTape> tapes[2];
  bool brief = false;
};

// Reads one image; damage is noted on standard error.
program::Failure loadNamed(const std::string& name, std::unique_ptr<tapediff::LoadedTape>& tape) {
  tape = std::make_unique<tapediff::LoadedTape>();
  tapecore::TapeByteReader reader;
  std::error_code error = reader.open(name);
  if (!error) error = tapediff::loadTape(reader, *tape);
  if (error) return {error, name};
  if (std::string note = tapediff::damageNote(*tape); !note.empty())
    program::report(kTool.name, name, note);
  return {};
}

// Standard output is taken only when there are differences to write.
int writeDifferences(const Comparison& comparison) {
  const tapecore::Load& a = comparison.tapes[0]->load;
  const tapecore::Load& b = comparison.tapes[1]->load;
  tapecore::OutputFile out;
  if (auto failure = program::attachStandardOutput(out)) return program::fail(kTool, failure);
  if (comparison.brief) {
    std::string line = comparison.names[0] + " and " + comparison.names[1] + " load differently\n";
    out.write(line.data(), line.size());
  } else {
    tapediff::writeDifferences(a, b, out);
  }
  return program::closeStandardOutput(kTool, out, kStatusDifferent);
}

int compare(Comparison& comparison) {
  for (int i = 0; i < 2; ++i)
    if (auto failure = loadNamed(comparison.names[i], comparison.tapes[i]))
      return program::fail(kTool, failure);
  if (!tapediff::loadsDiffer(comparison.tapes[0]->load, comparison.tapes[1]->load))
    return kStatusSame;
  return writeDifferences(comparison);
}

}  // namespace

int main(int argc, char** argv) {
  // Like tapeshow, it writes no file, so SIGPIPE keeps its default.
  if (auto failure = program::startProgram(program::Signals::asTheyAre))
    return program::fail(kTool, failure);
  program::endOnFailedAllocation(kTool);
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  if (line.runs() && line.operands.size() != 2) line.wrong = "two tape images are needed";
  if (!line.runs()) return program::answer(kTool, line);
  Comparison comparison;
  comparison.names[0] = line.operands[0];
  comparison.names[1] = line.operands[1];
  comparison.brief = !line.options.empty();
  return compare(comparison);
}
