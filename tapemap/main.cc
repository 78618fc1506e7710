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
#include <unistd.h>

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
#include "tapemap/picture.h"
#include "tapemap/svg.h"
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
    "      --json          one line of JSON for each file instead (see tapemap(1))\n"
    "      --picture       a picture of the 65536 addresses instead\n"
    "      --color=WHEN    colour the picture: auto (on a terminal), always or never\n"
    "      --svg           the picture of one FILE as an SVG document\n"
    "  -o, --output=FILE   write the SVG document to FILE (- for standard output)\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n"
    "      --              end the options\n"
    "\n"
    "Exit status: 0 sound, 2 a checksum error, a delimiter not 0 or a cut record,\n"
    "1 a failure.\n";

constexpr int kJson = 256;
constexpr int kPicture = 257;
constexpr int kSvg = 258;
constexpr int kColor = 259;
constexpr int kOutput = 'o';
constexpr program::Option kOptions[] = {
    {kJson, 0, "json"},
    {kPicture, 0, "picture"},
    {kSvg, 0, "svg"},
    {kColor, 0, "color", "auto, always or never"},
    {kOutput, 'o', "output", "a file"},
};

const program::Tool kTool{
    .name = "tapemap",
    .usage =
        "Usage: tapemap [--json] FILE...\n"
        "       tapemap --picture [--color=WHEN] FILE...\n"
        "       tapemap --svg [-o OUTPUT] FILE\n",
    .help = kHelp,
    .options = kOptions,
    .sameFile = "is the tape image itself",
};

// How the maps are written.
enum class Form { text, json, picture, svg };

struct MapOptions {
  Form form = Form::text;
  bool color = false;
  std::size_t width = 80;
  std::string output{program::kStandardOutput};
};

// A value of --color that is none of the three.
std::string colorRefused(const std::string& value) {
  std::string why = "--color takes auto, always or never, not '";
  why += value;
  why += '\'';
  return why;
}

// The options as given; what is wrong with them, or empty.
std::string readOptions(const program::CommandLine& line, MapOptions& options) {
  tapemap::ColorChoice color = tapemap::ColorChoice::automatic;
  bool outputGiven = false;
  for (const program::GivenOption& option : line.options) {
    Form asked = option.id == kJson      ? Form::json
                 : option.id == kPicture ? Form::picture
                                         : Form::svg;
    if (option.id == kColor) {
      if (!tapemap::readColorChoice(option.value, color)) return colorRefused(option.value);
    } else if (option.id == kOutput) {
      options.output = option.value;
      outputGiven = true;
    } else if (options.form != Form::text && options.form != asked) {
      return "--json, --picture and --svg exclude each other";
    } else {
      options.form = asked;
    }
  }
  if (outputGiven && options.form != Form::svg) return "-o is for --svg";
  if (options.form == Form::svg && line.operands.size() > 1) return "--svg takes one tape image";
  options.color = tapemap::useColor(color, STDOUT_FILENO);
  options.width = tapemap::pictureWidth(STDOUT_FILENO);
  return "";
}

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
  if (options.form == Form::json) tapemap::writeFailureJson(shown, error, out);
  return program::fail(kTool, {error, shown});
}

// The map of one file, or the report of why there is none; returns the file's status.
int mapFile(tapecore::OutputFile& out, const MapOptions& options, const std::string& name) {
  auto state = std::make_unique<tapemap::MapState>();
  std::string shown = program::tapeImageShown(name);  // "-" is standard input
  if (auto error = readTape(name, *state)) return failFile(out, options, shown, error);
  tapemap::TapeMap& map = state->map;
  int status = map.damaged ? kStatusDamaged : kStatusSound;
  std::error_code error;
  if (options.form == Form::json) {
    error = tapemap::writeMapJson(map, shown, status, out);
  } else if (options.form == Form::picture) {
    tapemap::Picture picture = tapemap::mapPicture(map, options.width);
    tapemap::writePicture(picture, tapemap::kMapLegend, options.color, out);
  } else {
    error = tapemap::writeMapText(map, out);
  }
  // The JSON's line is whole by now: its failure is told on standard error alone.
  if (error) return program::fail(kTool, {error, shown});
  return status;
}

// The one tape image as an SVG document, to standard output or the file named, which is
// replaced only once the document is complete; the tape image itself is refused as the output.
int drawFile(const MapOptions& options, const std::string& name) {
  auto state = std::make_unique<tapemap::MapState>();
  std::string shown = program::tapeImageShown(name);
  tapecore::FileIdentity tape;
  {
    tapecore::TapeByteReader reader;
    std::error_code error = program::openTapeImage(reader, name);
    if (!error) {
      tape = reader.identity();
      error = tapemap::mapTape(reader, *state);
    }
    if (error) return program::fail(kTool, {error, shown});
  }
  program::OutputTarget target;
  if (auto failure = program::openTarget(target, options.output, true, {tape}))
    return program::fail(kTool, failure);
  tapemap::writeSvg(state->map, shown, target.file);
  if (auto failure = program::closeTarget(target)) return program::fail(kTool, failure);
  return state->map.damaged ? kStatusDamaged : kStatusSound;
}

}  // namespace

int main(int argc, char** argv) {
  // Like tapeshow, it writes no file, so SIGPIPE keeps its default.
  if (auto failure = program::startProgram(program::Signals::asTheyAre))
    return program::fail(kTool, failure);
  program::endOnFailedAllocation(kTool);
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  MapOptions options;
  if (line.runs()) line.wrong = readOptions(line, options);
  if (line.runs() && line.operands.empty()) line.wrong = "a tape image is needed";
  if (!line.runs()) return program::answer(kTool, line);
  if (options.form == Form::svg) return drawFile(options, line.operands[0]);
  tapecore::OutputFile out;
  if (auto failure = program::attachStandardOutput(out)) return program::fail(kTool, failure);
  auto headers =
      options.form == Form::json ? program::FileHeaders::none : program::FileHeaders::whenSeveral;
  int status = program::forEachFile(
      out, line.operands, [&](const std::string& name) { return mapFile(out, options, name); },
      headers, program::tapeImageShown);
  return program::closeStandardOutput(kTool, out, status);
}
