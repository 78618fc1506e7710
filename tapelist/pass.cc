#include "tapelist/pass.h"

#include <fcntl.h>
#include <unistd.h>

#include "console/failure.h"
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
    console::reportOnStandardError("tapelist", state.tapeName, line);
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
  }
}

bool toStandardOutput(const ListState& state, const std::string& name) {
  return state.mode == PassMode::listing && name == kStandardOutput;
}

// The listing of a check goes nowhere; standard output is taken as it is.
std::error_code openListing(ListState& state, const std::string& name) {
  tapecore::FileIdentity tape = state.tape.identity();
  if (state.mode == PassMode::check) {
    return state.listing.attach(::open("/dev/null", O_WRONLY | O_CLOEXEC));
  }
  if (toStandardOutput(state, name)) {
    if (auto error = tapecore::refuseSameFile(tapecore::identityOf(STDOUT_FILENO), {tape}))
      return error;
    return state.listing.attach(STDOUT_FILENO);
  }
  return state.listing.open(name, {tape});
}

// The listing's failure names standard output as such, and a directory that refused the file.
std::string listingShown(const ListState& state, const std::string& name) {
  if (toStandardOutput(state, name)) return "standard output";
  const std::string& directory = state.listing.refusingDirectory();
  return directory.empty() ? name : directory;
}

}  // namespace

void reportFailure(const PassFailure& failure) {
  bool itself = failure.error == tapecore::sameFileError();
  console::reportOnStandardError("tapelist", failure.file,
                                 itself ? "is the tape image itself" : failure.error.message());
}

PassFailure listTape(ListState& state, const std::string& tapeName,
                     const std::string& listingName) {
  state.showedMessage = false;
  state.tapeName = tapeName;
  if (auto error = state.tape.open(tapeName)) return {error, tapeName};
  if (auto error = openListing(state, listingName))
    return {error, listingShown(state, listingName)};
  if (state.mode == PassMode::dialogue) console::writeMessage(state.console, "Working...");
  auto notes = [&](const ScanNote& note) { showNote(state, note); };
  if (auto error = scanTape(state.tape, state.listing, notes))
    return {error, state.listing.error() ? listingShown(state, listingName) : tapeName};
  state.tape.close();
  if (auto error = state.listing.close()) return {error, listingShown(state, listingName)};
  return {};
}

std::error_code closeAfterFailure(ListState& state) {
  state.tape.close();
  return state.listing.closeAfterFailure();
}

}  // namespace tapelist
