// tapelist: writes an octal listing of a tape image and verifies its checksums.
//
// The dialogue asks for the tape image and the listing file, writes one line per data word into
// the listing and reports checksum mismatches and a tape image that ends inside a record. After
// any failed file operation it shows "File error", names the file and the cause on standard
// error, and starts over; an empty first reply ends it.
//
// Exit status: 0 when a pass finished and showed no message, or at an empty first reply with no
// failure before it; 2 when the pass finished but showed a checksum error or an unexpected end,
// or the tape image holds data after its trailer, which is not read (told on standard error);
// 1 when the job was not done (console input ran out, the console could not be written, closing
// the files failed, or an empty first reply after a "File error").
#include <optional>
#include <string>
#include <system_error>

#include "console/console.h"
#include "console/terminal.h"
#include "program/report.h"
#include "program/start.h"
#include "program/status.h"
#include "tapecore/buffered_file.h"
#include "tapelist/command_line.h"
#include "tapelist/pass.h"
#include "tapelist/reply.h"

namespace {

using console::Console;
using console::ConsoleError;

using program::kStatusDamaged;
using program::kStatusFailed;
using program::kStatusSound;

// Asks until the reply holds an acceptable name; a piped reply too long to be a name is asked
// for again like any other that cannot be taken.
std::error_code askName(Console& console, const char* prompt, std::string& name) {
  for (;;) {
    std::string line;
    std::error_code error = console::readLine(console, prompt, line);
    if (error && error != ConsoleError::replyTooLong) return error;
    auto parsed = error ? std::nullopt : tapelist::parseReply(line);
    if (parsed) {
      name = *parsed;
      return {};
    }
    console::writeMessage(console, "Redo from start");
  }
}

// The console has no more to say: Ctrl-C ends the program as it ends any other, the end of
// console input with a message, a console that cannot be written with a line on standard error.
int stopDialogue(Console& console, std::error_code error) {
  if (error == ConsoleError::interrupted) console::endByInterrupt();
  if (error == ConsoleError::endOfInput) console::writeMessage(console, "Input past end of file");
  if (console.outputFailed)
    program::report("tapelist", program::kStandardOutputName, console.outputError.message());
  return kStatusFailed;
}

int finish(const Console& console, int status) {
  if (!console.outputFailed) return status;
  program::report("tapelist", program::kStandardOutputName, console.outputError.message());
  return kStatusFailed;
}

int runDialogue() {
  tapelist::ListState state;
  state.console = console::openConsole();
  state.console.quotedNames = true;
  Console& console = state.console;
  bool failedBefore = false;
  for (;;) {
    std::string tapeName, listingName;
    if (auto error = askName(console, "PT/ABS File: ", tapeName))
      return stopDialogue(console, error);
    if (tapeName.empty()) {
      console::clearScreen(console);
      return finish(console, failedBefore ? kStatusFailed : kStatusSound);
    }
    if (auto error = askName(console, "Dump File: ", listingName))
      return stopDialogue(console, error);
    tapelist::PassFailure failure = tapelist::listTape(state, tapeName, listingName);
    bool damaged = state.showedMessage || state.dataNotRead;
    if (!failure) return finish(console, damaged ? kStatusDamaged : kStatusSound);
    if (auto error = tapelist::closeAfterFailure(state)) {
      console::writeMessage(console, program::describeFailure(error));
      tapelist::reportFailure(failure);
      program::report("tapelist", listingName, error.message());
      return kStatusFailed;
    }
    console::writeMessage(console, "File error");
    tapelist::reportFailure(failure);
    failedBefore = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (auto error = program::prepareProgram()) {
    program::report("tapelist", "/dev/null", error.message());
    return kStatusFailed;
  }
  return argc > 1 ? tapelist::runCommandLine(argc, argv) : runDialogue();
}
