#include "tapelist/pass.h"

#include "tapelist/scan.h"

namespace tapelist {
namespace {

std::string checksumMessage(const ScanNote& note) {
  // Each number has a blank in front (the place of a sign) and one behind.
  return "Checksum error, expected  " + std::to_string(note.stored) + "  got  " +
         std::to_string(note.computed) + " ";
}

void showNote(ListState& state, const ScanNote& note) {
  switch (note.kind) {
    case ScanNote::checksumError:
      console::writeMessage(state.console, checksumMessage(note));
      state.showedMessage = true;
      break;
    case ScanNote::unexpectedEnd:
      console::writeMessage(state.console, "Unexpected end");
      state.showedMessage = true;
      break;
    case ScanNote::trailer:
      if (!state.showedMessage) console::clearScreen(state.console);
      break;
  }
}

}  // namespace

PassFailure listTape(ListState& state, const std::string& tapeName,
                     const std::string& listingName) {
  state.showedMessage = false;
  if (auto error = state.tape.open(tapeName)) return {error, tapeName};
  if (auto error = state.listing.open(listingName, {state.tape.identity()}))
    return {error, listingName};
  console::writeMessage(state.console, "Working...");
  auto notes = [&](const ScanNote& note) { showNote(state, note); };
  if (auto error = scanTape(state.tape, state.listing, notes))
    return {error, state.listing.error() ? listingName : tapeName};
  state.tape.close();
  if (auto error = state.listing.close()) return {error, listingName};
  return {};
}

std::error_code closeAfterFailure(ListState& state) {
  state.tape.close();
  return state.listing.closeAfterFailure();
}

}  // namespace tapelist
