// tapeshow: prints every record of each tape image named on the command line.
//
//   tapeshow [--] FILE...   tapeshow -h | --help   tapeshow -V | --version
//
// Only -h, --help, -V, --version and a first "--" are options; every other argument is a file
// name, one that begins with "-" too, so tapeshow meets no unknown option. With more than one
// file, each file's output is preceded by a line "==> FILE <==" and a blank line stands between
// two files, as head sets them apart; a file that cannot be read gets its message there.
//
// Exit status, the worst over the files (1 over 2 over 0): 0 at the normal end of the data; 2
// when the data stream holds a record that cannot be read (a count above 27, a delimiter that is
// not 0, a record cut off by the end of the file), so that a script notices a damaged tape; 1
// when there is no file name, a file cannot be opened or read, or standard output cannot be
// written. Every message goes to standard output; a file that cannot be opened or read is also
// named on standard error with the cause, as "tapeshow: FILE: CAUSE", and so is standard output
// when it was closed at the start or cannot be written. SIGPIPE keeps its
// default, so a reader that goes away ends tapeshow as it ends cat.
#include <string>
#include <string_view>

#include "program/command_line.h"
#include "program/failure.h"
#include "program/output.h"
#include "program/start.h"
#include "program/status.h"
#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapeshow/show.h"

using tapecore::OutputFile;
using tapeshow::ShowEnd;
using tapeshow::ShowResult;

namespace {

using program::kStatusDamaged;
using program::kStatusFailed;
using program::kStatusSound;

constexpr std::string_view kHelp =
    "Print every record of each tape image FILE: count, address, data words and stored\n"
    "checksum, in six-digit octal.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end the options\n"
    "\n"
    "Every other argument is a file name, also one that begins with '-'. With more than one\n"
    "FILE, each file's output begins with a line \"==> FILE <==\".\n"
    "Exit status: 0 every file read through, 2 a file whose reading stopped early, 1 a failure.\n";

const program::Tool kTool{
    .name = "tapeshow",
    .usage = "Usage: tapeshow [--] FILE...\n",
    .help = kHelp,
    .operandsOnly = true,
};

std::string hexUpper(unsigned value) {
  std::string digits;
  do
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % 16]);
  while ((value /= 16) != 0);
  return digits;
}

std::string messageFor(const ShowResult& result) {
  switch (result.end) {
    case ShowEnd::endOfData:
      return "";
    case ShowEnd::countTooLarge:
      return hexUpper(result.count) + " Invalid record count in data stream\n";
    case ShowEnd::badDelimiter:
      return "Invalid delimiter in data stream\n";
    case ShowEnd::cutRecord:
      return "Unexpected end of file inside a record\n";
    case ShowEnd::readFailure:
      return "ERROR - Could not read file\n";
  }
  return "";
}

int statusFor(const ShowResult& result) {
  switch (result.end) {
    case ShowEnd::endOfData:
      return kStatusSound;
    case ShowEnd::readFailure:
      return kStatusFailed;
    default:
      return kStatusDamaged;
  }
}

void writeText(OutputFile& out, std::string_view text) {
  out.write(text.data(), text.size());
}

// A file that cannot be opened or read gets its message among the records, and the file and
// the cause on standard error, as the other tools name them. What the records printed so far
// goes out first, so that on a terminal the two stand in the order they happened.
int failFile(OutputFile& out, std::string_view message, const program::Failure& failure) {
  writeText(out, message);
  out.flush();
  return program::fail(kTool, failure);
}

// The records of one file, or the message that says why they cannot be shown; returns the
// file's status.
int showFile(OutputFile& out, const std::string& name) {
  tapecore::TapeByteReader in;
  if (auto error = in.open(name))
    return failFile(out, "ERROR - Could not open file\n", {error, name});
  ShowResult result = tapeshow::showRecords(in, out);
  if (result.end == ShowEnd::readFailure)
    return failFile(out, messageFor(result), {result.error, name});
  writeText(out, messageFor(result));
  return statusFor(result);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failure = program::startProgram(program::Signals::asTheyAre))
    return program::fail(kTool, failure);
  program::endOnFailedAllocation(kTool);
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  if (!line.runs()) return program::answer(kTool, line);
  OutputFile out;
  if (auto failure = program::attachStandardOutput(out)) return program::fail(kTool, failure);
  if (line.operands.empty()) {
    writeText(out, "ERROR -Usage tapeshow [filename]\n");
    return program::closeStandardOutput(kTool, out, kStatusFailed);
  }
  int status = program::forEachFile(out, line.operands,
                                    [&](const std::string& name) { return showFile(out, name); });
  return program::closeStandardOutput(kTool, out, status);
}
