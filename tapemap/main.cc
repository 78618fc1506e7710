// tapemap: what each tape image named on the command line loads, at a glance.
//
//   tapemap FILE...
//
// Every record of the file is loaded, whatever the zeros between records, later records over
// earlier ones, addresses modulo 65536. Per file: the number of records and words; one line per
// run of loaded addresses with the records whose words it holds; then the findings: addresses
// loaded more than once, counts above 27 and delimiters not 0 (where tapeshow stops), checksum
// errors, records cut off by the end of the file, records that wrap past 177777, zero runs after
// the first record that would end tapejoin's or tapelist's reading, and fewer than five zeros
// after the last record (tapelist's unexpected end). With more than one file each map is headed
// "==> FILE <==", as tapeshow heads them.
//
// Exit status, the worst over the files (1 over 2 over 0): 0 sound; 2 a checksum error, a
// delimiter not 0 or a cut record; 1 a file that cannot be read, standard output that cannot be
// written, a wrong command line. A failure is reported on standard error as
// "tapemap: FILE: reason".
#include <memory>
#include <string>
#include <string_view>

#include "program/command_line.h"
#include "program/failure.h"
#include "program/output.h"
#include "program/start.h"
#include "program/status.h"
#include "program/tape_input.h"
#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapemap/map.h"
#include "tapemap/map_json.h"
#include "tapemap/text.h"

namespace {

using program::kStatusDamaged;
using program::kStatusSound;

constexpr std::string_view kHelp =
    "Show what each tape image FILE loads: its records and words, the runs of loaded\n"
    "addresses with the records that hold them, and the findings: addresses loaded more\n"
    "than once, counts above 27 and delimiters not 0 (where tapeshow stops), checksum\n"
    "errors, records cut off or wrapping past 177777, zero runs that end tapejoin's or\n"
    "tapelist's reading, and no trailer (where tapelist says Unexpected end).\n"
    "A FILE - is standard input.\n"
    "\n"
    "      --json     one line of JSON for each file instead (see tapemap(1))\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "      --         end the options\n"
    "\n"
    "Exit status: 0 sound, 2 a checksum error, a delimiter not 0 or a cut record,\n"
    "1 a failure.\n";

constexpr int kJson = 256;
constexpr program::Option kOptions[] = {{kJson, 0, "json"}};

const program::Tool kTool{
    .name = "tapemap",
    .usage = "Usage: tapemap [--json] FILE...\n",
    .help = kHelp,
    .options = kOptions,
};

// How the maps are written: as text, or as JSON.
struct MapOptions {
  bool json = false;
};

// The whole file read into `state`. Its reader, buffer and all, is gone before the map is
// written, so that the output's buffer can take the same memory.
std::error_code readTape(const std::string& name, tapemap::MapState& state) {
  tapecore::TapeByteReader reader;
  if (auto error = program::openTapeImage(reader, name)) return error;
  return tapemap::mapTape(reader, state);
}

// A file that gives no map: reported, and in JSON a line of its own; both under the name shown.
int failFile(tapecore::OutputFile& out, const MapOptions& options, const std::string& shown,
             std::error_code error) {
  if (options.json) tapemap::writeFailureJson(shown, error, out);
  return program::fail(kTool, {error, shown});
}

// The map of one file, or the report of why there is none; returns the file's status.
int mapFile(tapecore::OutputFile& out, const MapOptions& options, const std::string& name) {
  auto state = std::make_unique<tapemap::MapState>();
  std::string shown = program::tapeImageShown(name);  // "-" is standard input
  if (auto error = readTape(name, *state)) return failFile(out, options, shown, error);
  tapemap::TapeMap& map = state->map;
  int status = map.damaged ? kStatusDamaged : kStatusSound;
  std::error_code error = options.json ? tapemap::writeMapJson(map, shown, status, out)
                                       : tapemap::writeMapText(map, out);
  // The JSON's line is whole by now: its failure is told on standard error alone.
  if (error) return program::fail(kTool, {error, shown});
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Like tapeshow, it writes no file, so SIGPIPE keeps its default.
  if (auto failure = program::startProgram(program::Signals::asTheyAre))
    return program::fail(kTool, failure);
  program::endOnFailedAllocation(kTool);
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  if (line.runs() && line.operands.empty()) line.wrong = "a tape image is needed";
  if (!line.runs()) return program::answer(kTool, line);
  tapecore::OutputFile out;
  if (auto failure = program::attachStandardOutput(out)) return program::fail(kTool, failure);
  MapOptions options;
  options.json = !line.options.empty();  // --json is the only option
  auto headers = options.json ? program::FileHeaders::none : program::FileHeaders::whenSeveral;
  int status = program::forEachFile(
      out, line.operands, [&](const std::string& name) { return mapFile(out, options, name); },
      headers, program::tapeImageShown);
  return program::closeStandardOutput(kTool, out, status);
}
