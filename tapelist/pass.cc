#include "tapelist/pass.h"

#include <unistd.h>

#include "program/command_line.h"
#include "program/report.h"
#include "program/status.h"
#include "program/tape_input.h"
#include "tapelist/scan.h"

namespace tapelist {
namespace {

constexpr std::string_view kTool = "tapelist";

std::string checksumMessage(const ScanNote& note) {
  // Each number has a blank in front (the place of a sign) and one behind.
  return "Checksum error, expected  " + std::to_string(note.stored) + "  got  " +
         std::to_string(note.computed) + " ";
}

// On the command line "-" is standard input; in the dialogue a reply "-" is a file of that name.
bool fromStandardInput(const ListState& state) {
  return state.mode != PassMode::dialogue && state.tapeName == program::kStandardInput;
}

std::string tapeShown(const ListState& state) {
  return fromStandardInput(state) ? std::string(program::kStandardInputName) : state.tapeName;
}

void show(ListState& state, const std::string& message) {
  state.showedMessage = true;
  if (state.mode == PassMode::dialogue) {
    console::writeMessage(state.console, message);
  } else {
    std::string line = message.back() == ' ' ? message.substr(0, message.size() - 1) : message;
    program::report(kTool, tapeShown(state), line);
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
      program::report(kTool, tapeShown(state),
                      "data after the trailer at byte " + std::to_string(note.at) + " is not read");
      break;
  }
}

bool toStandardOutput(const ListState& state) {
  return state.mode == PassMode::listing && state.listingName == program::kStandardOutput;
}

// The listing's failure names standard output as such, and a directory that refused the file.
std::string listingShown(const ListState& state) {
  if (toStandardOutput(state)) return std::string(program::kStandardOutputName);
  const std::string& directory = state.listing.refusingDirectory();
  return directory.empty() ? state.listingName : directory;
}

// A check has no listing; standard output is taken as it is.
program::Failure openListing(ListState& state) {
  tapecore::FileIdentity tape = state.tape.identity();
  if (state.mode == PassMode::check) return {};
  if (toStandardOutput(state)) {
    if (auto error = tapecore::refuseSameFile(tapecore::identityOf(STDOUT_FILENO), {tape}))
      return {error, listingShown(state)};
    return {state.listing.attach(STDOUT_FILENO), listingShown(state)};
  }
  std::error_code error = state.listing.open(state.listingName, {tape});
  return {error, listingShown(state)};
}

void reportFailure(const program::Failure& failure) {
  bool itself = failure.cause == tapecore::sameFileError();
  program::report(kTool, failure.file,
                  itself ? "is the tape image itself" : failure.cause.message());
}

// The one error path of a pass: the files closed, "File error" in the dialogue (or the closing's
// own failure in a few words, which ends it), and the files and causes on standard error.
int failPass(ListState& state, const program::Failure& failure) {
  program::Failure closing = closeAfterFailure(state);
  state.closingFailed = static_cast<bool>(closing);
  if (state.mode == PassMode::dialogue)
    console::writeMessage(state.console,
                          closing ? program::describeFailure(closing.cause) : "File error");
  reportFailure(failure);
  if (closing) reportFailure(closing);
  return program::kStatusFailed;
}

program::Failure runPass(ListState& state) {
  std::error_code opened = fromStandardInput(state)
                               ? program::openTapeImage(state.tape, state.tapeName)
                               : state.tape.open(state.tapeName);
  if (opened) return {opened, tapeShown(state)};
  if (auto failure = openListing(state)) return failure;
  if (state.mode == PassMode::dialogue) console::writeMessage(state.console, "Working...");
  auto notes = [&](const ScanNote& note) { showNote(state, note); };
  tapecore::OutputFile* listing = state.mode == PassMode::check ? nullptr : &state.listing;
  if (auto error = scanTape(state.tape, listing, notes))
    return {error, state.listing.error() ? listingShown(state) : tapeShown(state)};
  state.tape.close();
  std::error_code error = state.listing.close();
  return {error, listingShown(state)};
}

}  // namespace

int listTape(ListState& state, const std::string& tapeName, const std::string& listingName) {
  state.showedMessage = false;
  state.dataNotRead = false;
  state.tapeName = tapeName;
  state.listingName = listingName;
  if (auto failure = runPass(state)) return failPass(state, failure);
  bool damaged = state.showedMessage || state.dataNotRead;
  return damaged ? program::kStatusDamaged : program::kStatusSound;
}

program::Failure closeAfterFailure(ListState& state) {
  state.tape.close();
  return {state.listing.closeAfterFailure(), listingShown(state)};
}

int endDialogue(const ListState& state, int status) {
  std::error_code error = console::outputFailure(state.console);
  if (!error) return status;
  program::report(kTool, program::kStandardOutputName, error.message());
  return program::kStatusFailed;
}

}  // namespace tapelist
