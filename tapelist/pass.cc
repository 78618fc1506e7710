#include "tapelist/pass.h"

#include "tapelist/scan.h"

namespace tapelist {
namespace {

std::string checksumMessage(const ScanNote& note) {
  // Each number has a blank in front (the place of a sign) and one behind.
  return "Checksum error, expected  " + std::to_string(note.stored) + "  got  " +
         std::to_string(note.computed) + " ";
}

void showNote(console::Console& console, const ScanNote& note) {
  switch (note.kind) {
    case ScanNote::checksumError:
      console::writeMessage(console, checksumMessage(note));
      break;
    case ScanNote::unexpectedEnd:
      console::writeMessage(console, "Unexpected end");
      break;
    case ScanNote::trailer:
      console::clearScreen(console);
      break;
  }
}

}  // namespace

std::error_code listTape(ListState& state, const std::string& tapeName,
                         const std::string& listingName) {
  if (auto error = state.tape.open(tapeName)) return error;
  if (auto error = state.listing.open(listingName, state.tape.identity())) return error;
  console::writeMessage(state.console, "Working...");
  auto notes = [&](const ScanNote& note) { showNote(state.console, note); };
  if (auto error = scanTape(state.tape, state.listing, notes)) return error;
  state.tape.close();
  return state.listing.close();
}

std::error_code closeAfterFailure(ListState& state) {
  state.tape.close();
  return state.listing.closeAfterFailure();
}

}  // namespace tapelist
