// tapeshow: prints every record of the tape image named on the command line.
//
// Exit status: 0 at the normal end of the data; 1 when there is no argument, the file cannot be
// opened or read, or standard output cannot be written; 2 when the data stream holds a record
// that cannot be read (a count above 27, a delimiter that is not 0, a record cut off by the end
// of the file), so that a script notices a damaged tape. Every message goes to standard output.
#include <unistd.h>

#include <string>

#include "tapecore/buffered_file.h"
#include "tapeshow/show.h"

using tapecore::InputFile;
using tapecore::OutputFile;
using tapeshow::ShowEnd;
using tapeshow::ShowResult;

namespace {

constexpr int kStatusFailure = 1;
constexpr int kStatusBadData = 2;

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
      return 0;
    case ShowEnd::readFailure:
      return kStatusFailure;
    default:
      return kStatusBadData;
  }
}

// Every path ends here: the last text, then standard output is flushed and its failure, which
// nothing can be printed about, still shows in the status.
int finish(OutputFile& out, const std::string& text, int status) {
  out.write(text.data(), text.size());
  return out.close() ? kStatusFailure : status;
}

}  // namespace

int main(int argc, char** argv) {
  OutputFile out;
  out.attach(STDOUT_FILENO);
  if (argc < 2) return finish(out, "ERROR -Usage tapeshow [filename]\n", kStatusFailure);
  InputFile in;
  if (in.open(argv[1])) return finish(out, "ERROR - Could not open file\n", kStatusFailure);
  ShowResult result = tapeshow::showRecords(in, out);
  return finish(out, messageFor(result), statusFor(result));
}
