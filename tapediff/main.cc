// tapediff: compares what two tape images load, address by address.
//
//   tapediff [-q | --brief | -s | --silent] A B
//
// Leaders, gaps, trailers and record boundaries make no difference: only the words each image
// loads, every record of the file read, later records over earlier ones. One line per address
// where the loads differ: the address, A's word and B's word in octal, "------" where one of them
// loads nothing. With -q, only a line that says they differ; with -s, nothing, only the status,
// as cmp -s has it. One of A and B may be "-", standard input.
//
// Exit status, as cmp and diff have it: 0 the same load, 1 different, 2 trouble (a file that
// cannot be read, standard output that cannot be written, a wrong command line). A damaged image
// (a checksum error, a cut record) is compared as it loads, with a note on standard error.
#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>

#include "console/visible_name.h"
#include "program/command_line.h"
#include "program/failure.h"
#include "program/output.h"
#include "program/report.h"
#include "program/start.h"
#include "program/tape_input.h"
#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapediff/diff.h"
#include "tapemap/picture.h"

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
    "One of A and B may be -, standard input.\n"
    "\n"
    "  -q, --brief        say only whether they differ\n"
    "  -s, --silent       say nothing: only the exit status tells\n"
    "      --json         a line of JSON for each address instead (see tapediff(1))\n"
    "      --picture      a picture of the 65536 addresses, those that differ marked\n"
    "      --color=WHEN   colour the picture: auto (on a terminal), always or never\n"
    "  -h, --help         show this help and exit\n"
    "  -V, --version      show the version and exit\n"
    "      --             end the options\n"
    "\n"
    "Exit status: 0 the same load, 1 different, 2 trouble.\n";

constexpr int kBrief = 'q';
constexpr int kSilent = 's';
constexpr int kJson = 256;
constexpr int kPicture = 257;
constexpr int kColor = 258;
constexpr program::Option kOptions[] = {{kBrief, 'q', "brief"},
                                        {kSilent, 's', "silent"},
                                        {kJson, 0, "json"},
                                        {kPicture, 0, "picture"},
                                        {kColor, 0, "color", "auto, always or never"}};

const program::Tool kTool{
    .name = "tapediff",
    .usage =
        "Usage: tapediff [-q | --brief | -s | --silent | --json] A B\n"
        "       tapediff --picture [--color=WHEN] A B\n",
    .help = kHelp,
    .options = kOptions,
    .failedStatus = kStatusTrouble,
};

// What is written where the loads differ.
enum class DiffForm { lines, brief, silent, json, picture };

struct Comparison {
  std::string names[2];
  std::unique_ptr<tapediff::LoadedTape> tapes[2];
  DiffForm form = DiffForm::lines;
  tapemap::ColorChoice color = tapemap::ColorChoice::automatic;
};

// Reads one image; damage is noted on standard error unless `quiet`.
program::Failure loadNamed(const std::string& name, std::unique_ptr<tapediff::LoadedTape>& tape,
                           bool quiet) {
  tape = std::make_unique<tapediff::LoadedTape>();
  tapecore::TapeByteReader reader;
  std::error_code error = program::openTapeImage(reader, name);
  if (!error) error = tapediff::loadTape(reader, *tape);
  if (error) return {error, program::tapeImageShown(name)};
  if (std::string note = tapediff::damageNote(*tape); !note.empty() && !quiet)
    program::report(kTool.name, program::tapeImageShown(name), note);
  return {};
}

// Standard output is taken only when there is something to write; returns `status`, unless
// standard output cannot be written.
int writeDifferences(const Comparison& comparison, int status) {
  const tapecore::Load& a = comparison.tapes[0]->load;
  const tapecore::Load& b = comparison.tapes[1]->load;
  tapecore::OutputFile out;
  if (auto failure = program::attachStandardOutput(out)) return program::fail(kTool, failure);
  if (comparison.form == DiffForm::brief) {
    // The names shown as standard error shows them, their controls made visible.
    std::string line =
        console::visibleName(program::tapeImageShown(comparison.names[0])) + " and " +
        console::visibleName(program::tapeImageShown(comparison.names[1])) + " load differently\n";
    out.write(line.data(), line.size());
  } else if (comparison.form == DiffForm::json) {
    tapediff::writeDifferencesJson(a, b, out);
  } else if (comparison.form == DiffForm::picture) {
    tapemap::Picture picture = tapediff::diffPicture(a, b, tapemap::pictureWidth(STDOUT_FILENO));
    tapemap::writePicture(picture, tapediff::kDiffLegend,
                          tapemap::useColor(comparison.color, STDOUT_FILENO), out);
  } else {
    tapediff::writeDifferences(a, b, out);
  }
  return program::closeStandardOutput(kTool, out, status);
}

int compare(Comparison& comparison) {
  for (int i = 0; i < 2; ++i)
    if (auto failure = loadNamed(comparison.names[i], comparison.tapes[i],
                                 comparison.form == DiffForm::silent))
      return program::fail(kTool, failure);
  // The picture is drawn whatever it shows; the lines only where the loads differ.
  bool differ = tapediff::loadsDiffer(comparison.tapes[0]->load, comparison.tapes[1]->load);
  if (!differ && comparison.form != DiffForm::picture) return kStatusSame;
  if (comparison.form == DiffForm::silent) return kStatusDifferent;
  return writeDifferences(comparison, differ ? kStatusDifferent : kStatusSame);
}

// A value of --color that is none of the three.
std::string colorRefused(const std::string& value) {
  std::string why = "--color takes auto, always or never, not '";
  why += value;
  why += '\'';
  return why;
}

// The one form the options ask for, and the colour; what is wrong when they ask for two forms.
std::string readForm(const program::CommandLine& line, Comparison& comparison) {
  std::string first;
  for (const program::GivenOption& option : line.options) {
    if (option.id == kColor) {
      if (!tapemap::readColorChoice(option.value, comparison.color))
        return colorRefused(option.value);
      continue;
    }
    DiffForm asked = option.id == kBrief    ? DiffForm::brief
                     : option.id == kSilent ? DiffForm::silent
                     : option.id == kJson   ? DiffForm::json
                                            : DiffForm::picture;
    if (comparison.form != DiffForm::lines && comparison.form != asked)
      return first + " and " + option.spelling + " exclude each other";
    comparison.form = asked;
    first = option.spelling;
  }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  // Like tapeshow, it writes no file, so SIGPIPE keeps its default.
  if (auto failure = program::startProgram(program::Signals::asTheyAre))
    return program::fail(kTool, failure);
  program::endOnFailedAllocation(kTool);
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  Comparison comparison;
  if (line.runs()) line.wrong = readForm(line, comparison);
  if (line.runs() && line.operands.size() != 2) line.wrong = "two tape images are needed";
  if (line.runs() && line.operands[0] == program::kStandardInput &&
      line.operands[1] == program::kStandardInput)
    line.wrong = "standard input can be only one of the two tape images";
  if (!line.runs()) return program::answer(kTool, line);
  comparison.names[0] = line.operands[0];
  comparison.names[1] = line.operands[1];
  return compare(comparison);
}
