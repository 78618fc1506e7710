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
// written. Every message goes to standard output, except that standard output was closed at
// the start, which standard error tells. SIGPIPE keeps its default, so a reader that
// goes away ends tapeshow as it ends cat.
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "console/program.h"
#include "tapecore/buffered_file.h"
#include "tapeshow/show.h"

using tapecore::InputFile;
using tapecore::OutputFile;
using tapeshow::ShowEnd;
using tapeshow::ShowResult;

namespace {

using console::kStatusDamaged;
using console::kStatusFailed;
using console::kStatusSound;

constexpr std::string_view kHelp =
    "Usage: tapeshow [--] FILE...\n"
    "Print every record of each tape image FILE: count, address, data words and stored\n"
    "checksum, in six-digit octal.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "  --             end the options\n"
    "\n"
    "Every other argument is a file name, also one that begins with '-'. With more than one\n"
    "FILE, each file's output begins with a line \"==> FILE <==\".\n"
    "Exit status: 0 every file read through, 2 a damaged tape image, 1 a failure.\n";

enum class Request { show, help, version };

struct CommandLine {
  Request request = Request::show;
  std::vector<std::string> files;
};

// The options may stand anywhere before a "--"; the first -h or -V decides.
CommandLine parseCommandLine(int argc, char** argv) {
  CommandLine line;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view argument = argv[i];
    if (optionsEnded) {
      line.files.emplace_back(argument);
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "-h" || argument == "--help") {
      line.request = Request::help;
      return line;
    } else if (argument == "-V" || argument == "--version") {
      line.request = Request::version;
      return line;
    } else {
      line.files.emplace_back(argument);
    }
  }
  return line;
}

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

// The records of one file, or the message that says why they cannot be shown; returns the
// file's status.
int showFile(OutputFile& out, const std::string& name) {
  InputFile in;
  if (in.open(name)) {
    writeText(out, "ERROR - Could not open file\n");
    return kStatusFailed;
  }
  ShowResult result = tapeshow::showRecords(in, out);
  writeText(out, messageFor(result));
  return statusFor(result);
}

void writeHeader(OutputFile& out, const std::string& name, bool first) {
  writeText(out, (first ? "==> " : "\n==> ") + name + " <==\n");
}

// Every path ends here: the last text, then standard output is flushed and its failure, which
// nothing can be printed about, still shows in the status.
int finish(OutputFile& out, std::string_view text, int status) {
  writeText(out, text);
  return out.close() ? kStatusFailed : status;
}

// Standard output closed when the program started: nothing it prints could be delivered, so the
// job is not done, and only standard error can say why.
int standardOutputClosed() {
  constexpr std::string_view kLine = "tapeshow: standard output: Bad file descriptor\n";
  if (::write(STDERR_FILENO, kLine.data(), kLine.size()) < 0) {
    // Standard error is gone too; the status still tells.
  }
  return kStatusFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (tapecore::ensureStandardDescriptors()) return kStatusFailed;
  OutputFile out;
  if (out.attach(STDOUT_FILENO)) return standardOutputClosed();
  CommandLine line = parseCommandLine(argc, argv);
  if (line.request == Request::help) return finish(out, kHelp, kStatusSound);
  if (line.request == Request::version)
    return finish(out, "tapeshow " TAPETOOLS_VERSION "\n", kStatusSound);
  if (line.files.empty()) return finish(out, "ERROR -Usage tapeshow [filename]\n", kStatusFailed);
  int status = kStatusSound;
  for (std::size_t i = 0; i < line.files.size() && !out.error(); ++i) {
    if (line.files.size() > 1) writeHeader(out, line.files[i], i == 0);
    status = console::worseStatus(status, showFile(out, line.files[i]));
  }
  return finish(out, "", status);
}
