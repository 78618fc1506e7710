// tapelist: writes an octal listing of a tape image and verifies its checksums.
//
// The dialogue asks for the tape image and the listing file, writes one line per data word into
// the listing and reports checksum mismatches and a tape image that ends inside a record. After
// any failed file operation it shows "File error" and starts over; an empty first reply ends it.
// The exit status is 0 on every path.
#include <string>
#include <system_error>

#include "console/console.h"
#include "console/failure.h"
#include "console/terminal.h"
#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"
#include "tapelist/reply.h"
#include "tapelist/scan.h"

namespace {

using console::Console;
using console::ConsoleError;

struct ListState {
  Console console;
  tapecore::TapeByteReader tape;
  tapecore::OutputFile listing;
};

// Asks until the reply holds an acceptable name.
std::error_code askName(Console& console, const char* prompt, std::string& name) {
  for (;;) {
    std::string line;
    if (auto error = console::readLine(console, prompt, line)) return error;
    if (auto parsed = tapelist::parseReply(line)) {
      name = *parsed;
      return {};
    }
    console::writeMessage(console, "Redo from start");
  }
}

void showNote(Console& console, const tapelist::ScanNote& note) {
  using tapelist::ScanNote;
  switch (note.kind) {
    case ScanNote::checksumError:
      console::writeMessage(console, "Checksum error, expected  " + std::to_string(note.stored) +
                                         "  got  " + std::to_string(note.computed) + " ");
      break;
    case ScanNote::unexpectedEnd:
      console::writeMessage(console, "Unexpected end");
      break;
    case ScanNote::trailer:
      console::clearScreen(console);
      break;
  }
}

// One pass: open both files, scan, close both. The listing is never the tape image itself.
std::error_code listTape(ListState& state, const std::string& tapeName,
                         const std::string& listingName) {
  if (auto error = state.tape.open(tapeName)) return error;
  if (auto error = state.listing.open(listingName, state.tape.identity())) return error;
  console::writeMessage(state.console, "Working...");
  auto notes = [&](const tapelist::ScanNote& note) { showNote(state.console, note); };
  if (auto error = tapelist::scanTape(state.tape, state.listing, notes)) return error;
  state.tape.close();
  return state.listing.close();
}

// Closes what is open after a failure. Only a failure that closing itself meets is returned;
// a listing whose writing already failed has lost those lines and closes quietly.
std::error_code closeAfterFailure(ListState& state) {
  state.tape.close();
  bool failedBefore = static_cast<bool>(state.listing.error());
  std::error_code error = state.listing.close();
  return failedBefore ? std::error_code{} : error;
}

int stopDialogue(ListState& state, std::error_code error) {
  if (error == ConsoleError::interrupted) console::endByInterrupt();
  console::writeMessage(state.console, "Input past end of file");
  return 0;
}

}  // namespace

int main() {
  ListState state{console::openConsole(), {}, {}};
  for (;;) {
    std::string tapeName, listingName;
    if (auto error = askName(state.console, "PT/ABS File: ", tapeName))
      return stopDialogue(state, error);
    if (tapeName.empty()) {
      console::clearScreen(state.console);
      return 0;
    }
    if (auto error = askName(state.console, "Dump File: ", listingName))
      return stopDialogue(state, error);
    if (!listTape(state, tapeName, listingName)) return 0;
    if (auto error = closeAfterFailure(state)) {
      console::writeMessage(state.console, console::describeFailure(error));
      return 0;
    }
    console::writeMessage(state.console, "File error");
  }
}
