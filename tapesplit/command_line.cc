/*
 * Turns a parsed command line into the settings of a split, and holds the texts and option table
 * that describe the tool. Options are taken first, then the single operand, since a missing prefix
 * is derived from that file's name. The first error ends the work and comes back as a message,
 * with the settings possibly half filled; an empty string means success.
 */
#include "tapesplit/command_line.h"

#include <charconv>

#include "tapesplit/sections.h"

namespace tapesplit {
namespace {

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

// Lies above every one-byte letter, so this id cannot meet 'p' or 'n'.
constexpr int kZeros = 256;
constexpr program::Option kOptions[] = {
    {kZeros, 0, "zeros", "a number"}, {'p', 'p', "prefix", "a prefix"}, {'n', 'n', "dry-run"}};

}  // namespace

const program::Tool kTool{
    .name = "tapesplit",
    .usage = "Usage: tapesplit [--zeros N] [-p PREFIX] [-n] FILE\n",
    .help = kHelp,
    .options = kOptions,
    .sameFile = "is the tape image itself",
};

namespace {

// The whole text must be a decimal number: "12x" stops short of the end, while an empty text, a
// sign or an overflow fails in from_chars. After a refusal value may already be changed, as "0"
// stores 0.
bool readCount(const std::string& text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  return error == std::errc() && at == end && value > 0;
}

}  // namespace

std::string takeOptions(const program::CommandLine& line, Options& options) {
  for (const program::GivenOption& given : line.options) {
    if (given.id == 'n') {
      options.dryRun = true;
    } else if (given.id == 'p') {
      // Refused here because an empty prefix later counts as none given.
      if (given.value.empty()) return "the prefix may not be empty";
      options.prefix = given.value;
    } else if (!readCount(given.value, options.zeros)) {
      return "--zeros takes a number from 1 on: " + given.value;
    }
  }
  if (line.operands.size() != 1) return "one tape image is needed: FILE";
  options.file = line.operands[0];
  // For example, "tapes/t.abs" gives "t".
  if (options.prefix.empty()) options.prefix = defaultPrefix(options.file);
  if (options.prefix.empty()) return "standard input has no name to take: -p PREFIX is needed";
  return "";
}

}  // namespace tapesplit
