#include "tapelist/pass.h"

#include "program/report.h"
#include "program/status.h"
#include "program/tape_input.h"
#include "tapelist/listing_target.h"
#include "tapelist/scan.h"

namespace tapelist {
namespace {

// With 5 stored and 7 computed the text is "Checksum error, expected  5  got  7 ", and show cuts
// the last blank outside the dialogue.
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
    program::report(kTool.name, tapeShown(state), line);
  }
}

// A note as one object in the image's list of findings.
void noteJson(program::JsonWriter& json, const ScanNote& note) {
  using program::numberField;
  using program::octalField;
  beginObject(json);
  switch (note.kind) {
    case ScanNote::checksumError:
      program::stringField(json, "kind", "checksumError");
      numberField(json, "record", note.record);
      numberField(json, "offset", note.offset);
      octalField(json, "address", note.address);
      octalField(json, "stored", note.stored);
      octalField(json, "computed", note.computed);
      break;
    case ScanNote::unexpectedEnd:
      program::stringField(json, "kind", "unexpectedEnd");
      numberField(json, "offset", note.offset);
      break;
    case ScanNote::trailer:
    case ScanNote::dataAfterTrailer:
      program::stringField(json, "kind", "dataAfterTrailer");
      numberField(json, "offset", note.at);
      break;
  }
  endObject(json);
}

void showNote(ListState& state, const ScanNote& note) {
  if (state.json && note.kind != ScanNote::trailer) {
    noteJson(state.json->writer, note);
    // Handed on as it grows, so that any number of findings needs little room.
    if (state.json->writer.text.size() > 16 * 1024) writeOut(state.json->writer, state.json->out);
  }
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
      program::report(kTool.name, tapeShown(state),
                      "data after the trailer at byte " + std::to_string(note.at) + " is not read");
      break;
  }
}

// A check has no listing; in the dialogue "-" is a name like any other. The listing is refused
// when it is the tape image itself, and when it holds a tape image.
program::Failure openListing(ListState& state, const std::string& listingName) {
  tapecore::FileIdentity tape = state.tape.identity();
  if (state.mode == PassMode::check) return {};
  bool commandLine = state.mode == PassMode::listing;
  if (auto failure = program::openTarget(state.listing, listingName, commandLine, {tape}))
    return failure;
  // Looked at once the target is held, before anything is written.
  return {refuseTapeImageTarget(state.listing), program::shownName(state.listing)};
}

// The one error path of a pass: the files closed, "File error" in the dialogue (or the closing's
// own failure in a few words, which ends it), and the files and causes on standard error.
int failPass(ListState& state, const program::Failure& failure) {
  program::Failure closing = closeAfterFailure(state);
  state.closingFailed = static_cast<bool>(closing);
  if (state.mode == PassMode::dialogue)
    console::writeMessage(state.console,
                          closing ? program::describeFailure(closing.cause) : "File error");
  return program::fail(kTool, failure, closing);
}

program::Failure runPass(ListState& state, const std::string& listingName) {
  std::error_code opened = fromStandardInput(state)
                               ? program::openTapeImage(state.tape, state.tapeName)
                               : state.tape.open(state.tapeName);
  if (opened) return {opened, tapeShown(state)};
  if (auto failure = openListing(state, listingName)) return failure;
  if (state.mode == PassMode::dialogue) console::writeMessage(state.console, "Working...");
  auto notes = [&](const ScanNote& note) { showNote(state, note); };
  tapecore::OutputFile* listing = state.mode == PassMode::check ? nullptr : &state.listing.file;
  if (auto error = scanTape(state.tape, listing, notes))
    return {error,
            state.listing.file.error() ? program::shownName(state.listing) : tapeShown(state)};
  state.tape.close();
  return program::closeTarget(state.listing);
}

// The image's line of JSON up to its findings, which the scan adds as it goes.
void beginJson(ListState& state) {
  if (!state.json) return;
  program::JsonWriter& json = state.json->writer;
  beginObject(json);
  program::numberField(json, "format", program::kJsonFormat);
  program::stringField(json, "file", tapeShown(state));
  key(json, "findings");
  beginArray(json);
}

// The rest of the line: the status, and the cause of a failure.
int endJson(ListState& state, int status, const program::Failure& failure) {
  if (!state.json) return status;
  program::JsonWriter& json = state.json->writer;
  endArray(json);
  program::numberField(json, "status", static_cast<std::uint64_t>(status));
  if (failure) program::stringField(json, "error", failure.cause.message());
  endObject(json);
  writeOut(json, state.json->out);
  return status;
}

}  // namespace

int listTape(ListState& state, const std::string& tapeName, const std::string& listingName) {
  state.showedMessage = false;
  state.dataNotRead = false;
  state.tapeName = tapeName;
  beginJson(state);
  if (auto failure = runPass(state, listingName))
    return endJson(state, failPass(state, failure), failure);
  bool damaged = state.showedMessage || state.dataNotRead;
  return endJson(state, damaged ? program::kStatusDamaged : program::kStatusSound, {});
}

program::Failure closeAfterFailure(ListState& state) {
  state.tape.close();
  return program::closeTargetAfterFailure(state.listing);
}

}  // namespace tapelist
