#include "tapelist/scan.h"

#include <cstring>

#include "tapecore/record.h"

namespace tapelist {
namespace {

using tapecore::OutputFile;
using tapecore::TapeByteReader;

constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::size_t kMaxWordLine = 20;

// Builds one word line at `at` and returns its end. Both bytes are stored and the end moves past
// each only if it is printable, which keeps random data from upsetting branch prediction.
inline char* buildWordLine(char* at, std::uint32_t wordAddress, std::uint16_t word,
                           std::uint8_t high, std::uint8_t low) {
  at = tapecore::putOctal6(at, wordAddress);
  std::memcpy(at, "  ", 2);
  at = tapecore::putOctal6(at + 2, word);
  std::memcpy(at, "  ", 2);
  at += 2;
  *at = static_cast<char>(high);
  at += high >= kFirstPrintable;
  *at = static_cast<char>(low);
  at += low >= kFirstPrintable;
  std::memcpy(at, "\r\n", 2);
  return at + 2;
}

// Skips zero bytes from `byte` on. Before the first record there is no limit; after it, a run
// longer than kMaxGap is the trailer.
std::error_code skipZeros(TapeByteReader& tape, ScanState& state, std::uint8_t& byte) {
  while (byte == 0 && !tape.atEnd() && !state.endOfTape) {
    if (auto error = tape.nextByte(byte)) return error;
    ++state.zeroRun;
    if (!state.firstRecord && state.zeroRun > kMaxGap) state.endOfTape = true;
  }
  state.firstRecord = false;
  return {};
}

// The common case: all words of the record are at hand, so no end of file can come between
// them and they are listed straight from the reader's buffer.
bool listBufferedWords(TapeByteReader& tape, OutputFile& listing, ScanState& state,
                       std::uint16_t address, std::uint8_t count) {
  std::size_t length = 2 * std::size_t{count};
  std::span<const std::uint8_t> bytes = tape.peekBuffered();
  if (bytes.size() < length) return false;
  std::uint16_t sum = state.runningSum;
  char* at = listing.reserve(count * kMaxWordLine);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t high = bytes[2 * i], low = bytes[2 * i + 1];
    std::uint16_t word = tapecore::makeWord(high, low);
    at = buildWordLine(at, address + static_cast<std::uint32_t>(i), word, high, low);
    sum = tapecore::addToChecksum(sum, word);
  }
  listing.commit(at);
  tape.skipBuffered(length);
  state.runningSum = sum;
  return true;
}

// Lists the data words of a record whose address has been read. Once the file has ended, the
// remaining words are neither read nor listed.
std::error_code listWords(TapeByteReader& tape, OutputFile& listing, ScanState& state,
                          std::uint16_t address, std::uint8_t count) {
  if (listBufferedWords(tape, listing, state, address, count)) return {};
  std::uint32_t last = std::uint32_t{address} + count - 1;
  for (std::uint32_t wordAddress = address; wordAddress <= last; ++wordAddress) {
    std::uint8_t high, low;
    if (tape.atEnd()) continue;
    if (auto error = tape.nextByte(high)) return error;
    if (tape.atEnd()) continue;
    if (auto error = tape.nextByte(low)) return error;
    if (tape.atEnd()) continue;
    std::uint16_t word = tapecore::makeWord(high, low);
    writeWordLine(listing, wordAddress, word, high, low);
    state.runningSum = tapecore::addToChecksum(state.runningSum, word);
  }
  return {};
}

// One record from its count on: delimiter, address, words, checksum. Returns early, without a
// failure, where the file ends.
std::error_code scanRecord(TapeByteReader& tape, OutputFile& listing, ScanState& state,
                           std::uint8_t count, const ScanNotes& notes) {
  std::uint8_t delimiter, high, low;
  if (auto error = tape.nextByte(delimiter)) return error;
  if (tape.atEnd()) return {};
  if (auto error = tape.nextByte(high)) return error;
  if (tape.atEnd()) return {};
  if (auto error = tape.nextByte(low)) return error;
  if (tape.atEnd()) return {};
  std::uint16_t address = tapecore::makeWord(high, low);
  state.runningSum = address;
  if (auto error = listWords(tape, listing, state, address, count)) return error;
  if (auto error = tape.nextByte(high)) return error;
  if (tape.atEnd()) return {};
  if (auto error = tape.nextByte(low)) return error;  // the end shows after the comparison
  std::uint16_t checksum = tapecore::makeWord(high, low);
  if (checksum != state.runningSum) notes({ScanNote::checksumError, checksum, state.runningSum});
  return {};
}

}  // namespace

void writeWordLine(OutputFile& listing, std::uint32_t wordAddress, std::uint16_t word,
                   std::uint8_t high, std::uint8_t low) {
  listing.commit(buildWordLine(listing.reserve(kMaxWordLine), wordAddress, word, high, low));
}

std::error_code scanTape(TapeByteReader& tape, OutputFile& listing, const ScanNotes& notes) {
  ScanState state;
  while (!tape.atEnd() && !state.endOfTape) {
    std::uint8_t byte;
    if (auto error = tape.nextByte(byte)) return error;
    state.zeroRun = 0;
    if (auto error = skipZeros(tape, state, byte)) return error;
    if (!tape.atEnd() && !state.endOfTape) {
      if (auto error = scanRecord(tape, listing, state, byte, notes)) return error;
    }
    if (tape.atEnd()) notes({ScanNote::unexpectedEnd, 0, 0});
    if (state.endOfTape) notes({ScanNote::trailer, 0, 0});
    if (auto error = listing.error()) return error;
  }
  return {};
}

}  // namespace tapelist
