#include "tapelist/pass.h"

#include <unistd.h>

#include "program/command_line.h"
#include "program/report.h"
#include "tapelist/scan.h"

namespace tapelist {
namespace {

std::string checksumMessage(const ScanNote& note) {
  // Each number has a blank in front (the place of a sign) and one behind.
  return "Checksum error, expected  " + std::to_string(note.stored) + "  got  " +
         std::to_string(note.computed) + " ";
}

void show(ListState& state, const std::string& message) {
  state.showedMessage = true;
  if (state.mode == PassMode::dialogue) {
    console::writeMessage(state.console, message);
  } else {
    std::string line = message.back() == ' ' ? message.substr(0, message.size() - 1) : message;
    program::report("tapelist", state.tapeName, line);
  }
}

void showNote(ListState& state, const ScanNote& note) {
  switch (note.kind) {
    case ScanNote::checksumError:
      show(state, checksumMessage(note));
      break;
    case ScanNote::unexpectedEnd:
      show(state, "Unexpected end");
      break;
    case ScanNote::trailer:
      if (state.mode == PassMode::dialogue && !state.showedMessage)
        console::clearScreen(state.console);
      break;
    case ScanNote::dataAfterTrailer:
      state.dataNotRead = true;
      program::report("tapelist", state.tapeName,
                      "data after the trailer at byte " + std::to_string(note.at) + " is not read");
      break;
  }
}

// A check has no listing; standard output is taken as it is.
std::error_code openListing(ListState& state, const std::string& name) {
  tapecore::FileIdentity tape = state.tape.identity();
  if (state.mode == PassMode::check) return {};
  if (state.mode == PassMode::listing && name == program::kStandardOutput) {
    if (auto error = tapecore::refuseSameFile(tapecore::identityOf(STDOUT_FILENO), {tape}))
      return error;
    state.listing.attach(STDOUT_FILENO);
    return {};
  }
  return state.listing.open(name, {tape});
}

}  // namespace

void reportFailure(const PassFailure& failure) {
  bool itself = failure.error == tapecore::sameFileError();
  program::report("tapelist", failure.file,
                  itself ? "is the tape image itself" : failure.error.message());
}

PassFailure listTape(ListState& state, const std::string& tapeName,
                     const std::string& listingName) {
  state.showedMessage = false;
  state.dataNotRead = false;
  state.tapeName = tapeName;
  if (auto error = state.tape.open(tapeName)) return {error, tapeName};
  if (auto error = openListing(state, listingName)) return {error, listingName};
  if (state.mode == PassMode::dialogue) console::writeMessage(state.console, "Working...");
  auto notes = [&](const ScanNote& note) { showNote(state, note); };
  tapecore::OutputFile* listing = state.mode == PassMode::check ? nullptr : &state.listing;
  if (auto error = scanTape(state.tape, listing, notes))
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
