#include "tapejoin/copy.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "tapecore/record.h"

namespace tapejoin {
namespace {

using tapecore::OutputFile;
using tapecore::TapeByteReader;

// Whole records at hand go to the output in one piece, so the output must hold what is at hand.
static_assert(tapecore::InputFile::kBufferSize <= OutputFile::kMaxReserve);

/// Where the copy of one input stands.
struct CopyState {
  bool seeking = true;   // no record has begun: zeros are leader, any number of them
  unsigned zeroRun = 0;  // zero bytes in a row since the last record
  bool ended = false;    // kEndingZeros zeros after a record, or nothing but zeros to the end
};

// The walk over records: copies the leader, the gaps and the whole records at the start of
// `bytes`, each record with delimiter 0, and stops before a record that `bytes` does not hold
// whole, or where zeros end the input. The bytes from the first record on are copied at once,
// and a record is moved up only when a gap has come before it. Returns how many bytes it took.
std::size_t copyWhole(CopyState& state, std::span<const std::uint8_t> bytes, OutputFile& output) {
  std::size_t at = state.seeking ? tapecore::leadingZeros(bytes) : 0;
  if (at == bytes.size()) return at;
  std::uint8_t* room = output.reserve(bytes.size() - at);
  std::memcpy(room, bytes.data() + at, bytes.size() - at);
  std::size_t start = at, kept = 0;
  while (at < bytes.size() && !state.ended) {
    if (bytes[at] == 0) {
      ++at;
      state.ended = ++state.zeroRun == kEndingZeros;
      continue;
    }
    std::size_t length = tapecore::recordLength(bytes[at]);
    if (bytes.size() - at < length) break;
    if (kept != at - start) std::memmove(room + kept, room + (at - start), length);
    room[kept + 1] = 0;
    kept += length;
    at += length;
    state.seeking = false;
    state.zeroRun = 0;
  }
  output.commit(room + kept);
  return at;
}

// Takes the `want` bytes after a count: straight from the bytes at hand when they hold all of
// them, or else one by one through nextByte into `room`, with zeros beyond the end of the file.
std::error_code takeRest(TapeByteReader& reader, std::size_t want, std::uint8_t* room) {
  std::span<const std::uint8_t> atHand = reader.bytesAtHand();
  if (atHand.size() >= want) {
    std::memcpy(room, atHand.data(), want);
    reader.consume(want);
    return {};
  }
  for (std::size_t i = 0; i < want; ++i) {
    if (auto error = reader.nextByte(room[i])) return error;
  }
  return {};
}

// Where the bytes at hand hold no whole record: the next byte through nextByte, and if it begins
// a record, the rest of that record, completed with zeros where the file ends, into the walk.
std::error_code copyNext(TapeByteReader& reader, OutputFile& output, CopyState& state,
                         CopyOutcome& outcome) {
  std::uint8_t record[tapecore::recordLength(255)];
  if (auto error = reader.nextByte(record[0])) return error;
  if (record[0] == 0 && reader.atEnd()) {
    state.ended = true;  // every byte from here on is 0
    return {};
  }
  std::size_t length = record[0] == 0 ? 1 : tapecore::recordLength(record[0]);
  if (auto error = takeRest(reader, length - 1, record + 1)) return error;
  // No filler came before: after one, every byte is a 0 with the end, which ends the input above.
  outcome.cutOff = outcome.cutOff || reader.beyondEnd();
  copyWhole(state, {record, length}, output);
  return {};
}

}  // namespace

void writeZeros(OutputFile& output) {
  static constexpr std::uint8_t kZeros[kZeroRunLength] = {};
  output.write(kZeros, sizeof kZeros);
}

std::error_code copyInput(TapeByteReader& reader, OutputFile& output, CopyOutcome& outcome) {
  outcome = {};
  CopyState state;
  while (!state.ended) {
    std::size_t taken = copyWhole(state, reader.bytesAtHand(), output);
    reader.consume(taken);
    if (taken == 0) {
      if (auto error = copyNext(reader, output, state, outcome)) return error;
    }
    if (auto error = output.error()) return error;
  }
  outcome.hadRecords = !state.seeking;
  return {};
}

}  // namespace tapejoin
