// tapemake: builds a tape image from text.
//
//   tapemake [--words N] [--no-leader] -o OUTPUT [FILE...]
//
// Each line of the texts (standard input when none is named, or for "-") gives an address and a
// word in octal; tapelist's listing is such a text as it stands. Words at addresses that follow
// one another form a record of at most N words (27 unless asked otherwise), which gets its
// checksum and a delimiter of 0; a leader of 20 zero bytes comes first unless --no-leader, and a
// trailer of 20 zero bytes ends the image. The output replaces the file of its name only once it
// is complete, as tapejoin's does.
//
// Exit status: 0 the image was written; 1 it was not (a line that is not an address and a word,
// a word above 177777 or an address above 200375, reported as "tapemake: FILE:LINE: reason"; a
// file that cannot be read or written; a wrong command line). After a failure the output keeps
// its earlier content, or does not appear.
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "program/command_line.h"
#include "program/failure.h"
#include "program/start.h"
#include "program/status.h"
#include "tapemake/make.h"

namespace {

using program::Failure;
using program::kStatusFailed;
using program::kStatusSound;

constexpr std::string_view kHelp =
    "Build a tape image from lines of an address and a word in octal, as tapelist's listing\n"
    "holds them; anything after the word is ignored, and so are blank lines and lines that\n"
    "begin with '#'. Words at addresses that follow one another form one record. Without\n"
    "FILE, or for -, read standard input.\n"
    "\n"
    "  -o, --output=OUTPUT  write the tape image to OUTPUT (- for standard output); an\n"
    "                       existing OUTPUT is replaced only when the image is complete\n"
    "  -w, --words=N        at most N words in a record, 1 to 255 (default 27)\n"
    "      --no-leader      begin the image with the first record, not with 20 zero bytes\n"
    "  -h, --help           show this help and exit\n"
    "  -V, --version        show the version and exit\n"
    "      --               end the options\n"
    "\n"
    "Exit status: 0 the image was written, 1 a failure (reported as FILE:LINE: reason for a\n"
    "line that is not an address and a word).\n";

constexpr int kOutput = 'o';
constexpr int kWords = 'w';
constexpr int kNoLeader = 256;
constexpr program::Option kOptions[] = {{kOutput, 'o', "output", "a file"},
                                        {kWords, 'w', "words", "a number"},
                                        {kNoLeader, 0, "no-leader"}};

const program::Tool kTool{
    .name = "tapemake",
    .usage = "Usage: tapemake [--words N] [--no-leader] -o OUTPUT [FILE...]\n",
    .help = kHelp,
    .options = kOptions,
};

struct Options {
  std::string output;
  std::size_t words = tapemake::kDefaultWords;
  bool leader = true;
  std::vector<std::string> texts;
};

bool parseWords(const std::string& text, std::size_t& words) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text.c_str(), &end, 10);
  if (text.empty() || text[0] < '0' || text[0] > '9' || *end != '\0' || value < 1 ||
      value > tapecore::kMaxWords)
    return false;
  words = value;
  return true;
}

// Takes the options of a command line that runs; on a usage error returns the message,
// otherwise an empty string.
std::string takeOptions(const program::CommandLine& line, Options& options) {
  bool outputGiven = false;
  for (const program::GivenOption& given : line.options) {
    if (given.id == kNoLeader) {
      options.leader = false;
    } else if (given.id == kWords) {
      if (!parseWords(given.value, options.words))
        return given.spelling + " takes a number from 1 to 255, not '" + given.value + "'";
    } else if (outputGiven) {
      return "one output only: " + given.spelling + " is given twice";
    } else {
      options.output = given.value;
      outputGiven = true;
    }
  }
  options.texts = line.operands;
  if (options.texts.empty()) options.texts.emplace_back(tapemake::kStandardInput);
  if (options.output.empty()) return "an output is needed: -o OUTPUT";
  return "";
}

// The one error path: the output closed, its target as it was, and the failure named. What
// closing meets then is not told: the failure already says that no image was made.
int failMake(tapemake::MakeState& state, const Failure& failure) {
  tapemake::closeAfterFailure(state);
  return program::fail(kTool, failure);
}

int make(const Options& options) {
  tapemake::MakeState state;
  state.builder.wordsPerRecord = options.words;
  if (auto failure = tapemake::openOutput(state, options.output, options.leader))
    return failMake(state, failure);
  for (const std::string& text : options.texts)
    if (auto failure = tapemake::addText(state, text)) return failMake(state, failure);
  if (auto failure = tapemake::finishOutput(state)) return failMake(state, failure);
  return kStatusSound;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failure = program::startProgram(program::Signals::prepared))
    return program::fail(kTool, failure);
  program::endOnFailedAllocation(kTool);
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  Options options;
  if (line.runs()) line.wrong = takeOptions(line, options);
  if (!line.runs()) return program::answer(kTool, line);
  return make(options);
}
