// tapelist: writes an octal listing of a tape image and verifies its checksums.
//
// The dialogue asks for the tape image and the listing file, writes one line per data word into
// the listing and reports checksum mismatches and a tape image that ends inside a record. After
// any failed file operation it shows "File error", names the file and the cause on standard
// error, and starts over; an empty first reply ends it.
//
// Exit status: 0 when a pass finished and showed no message, or at an empty first reply with no
// failure before it; 2 when the pass finished but showed a checksum error or an unexpected end,
// or the tape image holds data after its trailer, which is not read (named on standard error);
// 1 when the job was not done (console input ran out, the console could not be written, closing
// the files failed, or an empty first reply after a "File error").
#include <optional>
#include <string>
#include <system_error>

#include "console/console.h"
#include "console/terminal.h"
#include "program/failure.h"
#include "program/output.h"
#include "program/start.h"
#include "program/status.h"
#include "tapelist/command_line.h"
#include "tapelist/pass.h"
#include "tapelist/reply.h"

namespace {

using console::Console;
using console::ConsoleError;
using tapelist::ListState;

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
// console input with a message.
int stopDialogue(ListState& state, std::error_code error) {
  if (error == ConsoleError::interrupted) console::endByInterrupt();
  if (error == ConsoleError::endOfInput)
    console::writeMessage(state.console, "Input past end of file");
  return program::endConsole(tapelist::kTool, state.console, kStatusFailed);
}

int runDialogue() {
  ListState state;
  state.console = console::openConsole();
  state.console.quotedNames = true;
  bool failedBefore = false;
  for (;;) {
    std::string tapeName, listingName;
    if (auto error = askName(state.console, "PT/ABS File: ", tapeName))
      return stopDialogue(state, error);
    if (tapeName.empty()) {
      console::clearScreen(state.console);
      return program::endConsole(tapelist::kTool, state.console,
                                 failedBefore ? kStatusFailed : kStatusSound);
    }
    if (auto error = askName(state.console, "Dump File: ", listingName))
      return stopDialogue(state, error);
    int status = tapelist::listTape(state, tapeName, listingName);
    if (status != kStatusFailed || state.closingFailed)
      return program::endConsole(tapelist::kTool, state.console, status);
    failedBefore = true;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failure = program::startProgram(program::Signals::prepared))
    return program::fail(tapelist::kTool, failure);
  program::endOnFailedAllocation(tapelist::kTool);
  return argc > 1 ? tapelist::runCommandLine(argc, argv) : runDialogue();
}
