// tapelist: writes an octal listing of a tape image and verifies its checksums.
//
// The dialogue asks for the tape image and the listing file, writes one line per data word into
// the listing and reports checksum mismatches and a tape image that ends inside a record. After
// any failed file operation it shows "File error" and starts over; an empty first reply ends it.
// The exit status is 0 on every path.
#include <optional>
#include <string>
#include <system_error>

#include "console/console.h"
#include "console/failure.h"
#include "console/terminal.h"
#include "tapelist/pass.h"
#include "tapelist/reply.h"

namespace {

using console::Console;

// Asks until the reply holds an acceptable name.
std::error_code askName(Console& console, const char* prompt, std::string& name) {
  for (;;) {
    std::string line;
    std::error_code error = console::readLine(console, prompt, line);
    if (error && error != console::ConsoleError::replyTooLong) return error;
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
int stopDialogue(Console& console, std::error_code error) {
  if (error == console::ConsoleError::interrupted) console::endByInterrupt();
  console::writeMessage(console, "Input past end of file");
  return 0;
}

}  // namespace

int main() {
  console::handleEndingSignals(nullptr);
  tapelist::ListState state{console::openConsole(), {}, {}};
  Console& console = state.console;
  for (;;) {
    std::string tapeName, listingName;
    if (auto error = askName(console, "PT/ABS File: ", tapeName))
      return stopDialogue(console, error);
    if (tapeName.empty()) {
      console::clearScreen(console);
      return 0;
    }
    if (auto error = askName(console, "Dump File: ", listingName))
      return stopDialogue(console, error);
    if (!tapelist::listTape(state, tapeName, listingName)) return 0;
    if (auto error = tapelist::closeAfterFailure(state)) {
      console::writeMessage(console, console::describeFailure(error));
      return 0;
    }
    console::writeMessage(console, "File error");
  }
}
