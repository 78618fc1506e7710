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
#include <getopt.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/failure.h"
#include "console/program.h"
#include "tapemake/make.h"

namespace {

using console::kStatusFailed;
using console::kStatusSound;
using tapemake::Failure;

constexpr std::string_view kUsage =
    "Usage: tapemake [--words N] [--no-leader] -o OUTPUT [FILE...]\n";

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
    "\n"
    "Exit status: 0 the image was written, 1 a failure (reported as FILE:LINE: reason for a\n"
    "line that is not an address and a word).\n";

struct Options {
  std::string output;
  std::size_t words = tapemake::kDefaultWords;
  bool leader = true;
  bool help = false;
  bool version = false;
  std::vector<std::string> texts;
};

bool parseWords(const char* text, std::size_t& words) {
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (*text < '0' || *text > '9' || *end != '\0' || value < 1 || value > tapemake::kMostWords)
    return false;
  words = value;
  return true;
}

// Parses the options; on a usage error returns the message, otherwise an empty string.
std::string parse(int argc, char** argv, Options& options) {
  constexpr int kNoLeader = 256;
  static const option kLong[] = {
      {"output", required_argument, nullptr, 'o'},    {"words", required_argument, nullptr, 'w'},
      {"no-leader", no_argument, nullptr, kNoLeader}, {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},         {nullptr, 0, nullptr, 0}};
  opterr = 0;
  for (int option; (option = getopt_long(argc, argv, ":o:w:hV", kLong, nullptr)) != -1;) {
    if (option == 'o')
      options.output = optarg;
    else if (option == 'w' && !parseWords(optarg, options.words))
      return "--words takes a number from 1 to 255, not '" + std::string(optarg) + "'";
    else if (option == kNoLeader)
      options.leader = false;
    else if (option == 'h')
      options.help = true;
    else if (option == 'V')
      options.version = true;
    else if (option == ':')
      return "option '" + std::string(argv[optind - 1]) + "' needs an argument";
    else if (option == '?')
      return "unknown option '" + std::string(argv[optind - 1]) + "'";
  }
  options.texts.assign(argv + optind, argv + argc);
  if (options.texts.empty()) options.texts.emplace_back(tapemake::kStandardStream);
  if (options.help || options.version) return "";
  if (options.output.empty()) return "an output is needed: -o OUTPUT";
  return "";
}

// The one error path: the report, then the output closed, its target as it was.
int fail(tapemake::MakeState& state, const Failure& failure) {
  console::reportOnStandardError("tapemake", failure.where, failure.reason);
  tapemake::closeAfterFailure(state);
  return kStatusFailed;
}

int make(const Options& options) {
  tapemake::MakeState state;
  state.builder.wordsPerRecord = options.words;
  if (Failure failure = tapemake::openOutput(state, options.output, options.leader);
      failure.failed())
    return fail(state, failure);
  for (const std::string& text : options.texts) {
    if (Failure failure = tapemake::addText(state, text); failure.failed())
      return fail(state, failure);
  }
  if (Failure failure = tapemake::finishOutput(state, options.output); failure.failed())
    return fail(state, failure);
  return kStatusSound;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto error = console::prepareProgram()) {
    console::reportOnStandardError("tapemake", "/dev/null", error.message());
    return kStatusFailed;
  }
  Options options;
  if (std::string why = parse(argc, argv, options); !why.empty())
    return console::usageError("tapemake", why, kUsage);
  if (options.help) {
    console::writeAll(STDOUT_FILENO, std::string(kUsage) + std::string(kHelp));
    return kStatusSound;
  }
  if (options.version) {
    console::writeAll(STDOUT_FILENO, "tapemake " TAPETOOLS_VERSION "\n");
    return kStatusSound;
  }
  return make(options);
}
