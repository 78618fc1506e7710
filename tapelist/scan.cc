#include "tapelist/scan.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>

#include "tapecore/record.h"

namespace tapelist {
namespace {

using tapecore::OutputFile;
using tapecore::TapeByteReader;

constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::size_t kMaxWordLine = 20;
// The bytes of a record after its count: delimiter, address, data words and checksum.
constexpr std::size_t kMaxRest = tapecore::recordLength(255) - 1;

// Takes the next `want` bytes after a count (want at least 1) as the scan takes them, one by
// one with an end test after each: straight from the bytes at hand when they hold all of them,
// since none of those comes with the end, or else through nextByte into `room`, stopping after
// the byte that comes with the end. `taken` is what was taken either way.
std::error_code takeRest(TapeByteReader& tape, std::size_t want, std::uint8_t* room,
                         std::span<const std::uint8_t>& taken) {
  std::span<const std::uint8_t> atHand = tape.bytesAtHand();
  if (atHand.size() >= want) {
    taken = atHand.first(want);
    tape.consume(want);
    return {};
  }
  std::size_t got = 0;
  do {
    if (auto error = tape.nextByte(room[got++])) return error;
  } while (got < want && !tape.atEnd());
  taken = {room, got};
  return {};
}

// Skips zero bytes from `byte` on, with an end test after each: a run of them at a time from the
// bytes at hand, with the byte after the run, or else one through nextByte. Before the first
// record there is no limit; after it, a run longer than kMaxGap is the trailer.
std::error_code skipZeros(TapeByteReader& tape, ScanState& state, std::uint8_t& byte) {
  while (byte == 0 && !tape.atEnd() && !state.endOfTape) {
    std::span<const std::uint8_t> atHand = tape.bytesAtHand();
    std::size_t taken = 1;
    if (atHand.empty()) {
      if (auto error = tape.nextByte(byte)) return error;
    } else {
      std::size_t allowed =
          state.firstRecord ? std::numeric_limits<std::size_t>::max() : kMaxGap + 1 - state.zeroRun;
      taken = std::min({tapecore::leadingZeros(atHand) + 1, atHand.size(), allowed});
      byte = atHand[taken - 1];
      tape.consume(taken);
    }
    state.zeroRun += static_cast<unsigned>(taken);
    if (!state.firstRecord && state.zeroRun > kMaxGap) state.endOfTape = true;
  }
  state.firstRecord = false;
  return {};
}

// Builds one word line at `at` and returns its end: address and word in octal, then the word's
// bytes where they are printable, then CR LF. Both bytes are stored and the end moves past each
// only if it is printable, which keeps random data from upsetting branch prediction.
std::uint8_t* buildWordLine(std::uint8_t* at, std::uint32_t wordAddress, std::uint8_t high,
                            std::uint8_t low) {
  at = tapecore::putOctalColumn(tapecore::putOctalColumn(at, wordAddress), high, low);
  *at = high;
  at += high >= kFirstPrintable;
  *at = low;
  at += low >= kFirstPrintable;
  std::memcpy(at, "\r\n", 2);
  return at + 2;
}

// The record after its count from the bytes the scan took, of which the first `beforeEnd` came
// before the end of the file. The delimiter, the address and a word count only when each of
// their bytes came before the end; the checksum is compared when its first byte did, its second
// having been taken.
void listRecord(OutputFile& listing, ScanState& state, std::uint8_t count,
                std::span<const std::uint8_t> rest, std::size_t beforeEnd, const ScanNotes& notes) {
  if (beforeEnd < 3) return;
  std::uint16_t address = tapecore::makeWord(rest[1], rest[2]);
  std::size_t words = std::min<std::size_t>(count, (beforeEnd - 3) / 2);
  std::uint16_t sum = address;
  std::uint8_t* at = listing.reserve(words * kMaxWordLine);
  for (std::size_t i = 0; i < words; ++i) {
    std::uint8_t high = rest[3 + 2 * i], low = rest[4 + 2 * i];
    std::uint16_t word = tapecore::makeWord(high, low);
    at = buildWordLine(at, address + static_cast<std::uint32_t>(i), high, low);
    sum = tapecore::addToChecksum(sum, word);
  }
  listing.commit(at);
  state.runningSum = sum;
  std::size_t checksumAt = 3 + 2 * std::size_t{count};
  if (beforeEnd <= checksumAt || rest.size() < checksumAt + 2) return;
  std::uint16_t checksum = tapecore::makeWord(rest[checksumAt], rest[checksumAt + 1]);
  if (checksum != sum) notes({ScanNote::checksumError, checksum, sum});
}

// One record from its count on: delimiter, address, words, checksum, taken up to the end of the
// file at most.
std::error_code scanRecord(TapeByteReader& tape, OutputFile& listing, ScanState& state,
                           std::uint8_t count, const ScanNotes& notes) {
  std::uint8_t room[kMaxRest];
  std::span<const std::uint8_t> rest;
  if (auto error = takeRest(tape, tapecore::recordLength(count) - 1, room, rest)) return error;
  std::size_t beforeEnd = tape.atEnd() ? rest.size() - 1 : rest.size();
  listRecord(listing, state, count, rest, beforeEnd, notes);
  return {};
}

// One step of the scan, its bytes taken as they come: the next byte, the zeros from it on, and
// the record they lead to unless the file or the tape has ended first.
std::error_code scanStep(TapeByteReader& tape, OutputFile& listing, ScanState& state,
                         const ScanNotes& notes) {
  std::uint8_t byte;
  if (auto error = tape.nextByte(byte)) return error;
  state.zeroRun = 0;
  if (auto error = skipZeros(tape, state, byte)) return error;
  if (!tape.atEnd() && !state.endOfTape) {
    if (auto error = scanRecord(tape, listing, state, byte, notes)) return error;
  }
  // The end met while the trailer's last zero was taken is the trailer's, not a cut tape.
  if (tape.atEnd() && !state.endOfTape) notes({ScanNote::unexpectedEnd, 0, 0});
  if (state.endOfTape) notes({ScanNote::trailer, 0, 0});
  return {};
}

// The same step where it begins with a count and its whole record is at hand, as it mostly
// does: no byte of it comes with the end, so the record is listed straight from the reader's
// bytes. False, with nothing taken, otherwise.
bool listRecordAtHand(TapeByteReader& tape, OutputFile& listing, ScanState& state,
                      const ScanNotes& notes) {
  std::span<const std::uint8_t> atHand = tape.bytesAtHand();
  if (atHand.empty() || atHand[0] == 0) return false;
  std::size_t length = tapecore::recordLength(atHand[0]);
  if (atHand.size() < length) return false;
  state.zeroRun = 0;
  state.firstRecord = false;
  listRecord(listing, state, atHand[0], atHand.subspan(1, length - 1), length - 1, notes);
  tape.consume(length);
  return true;
}

}  // namespace

// The word is makeWord(high, low): its digits are made from the two bytes directly.
void writeWordLine(OutputFile& listing, std::uint32_t wordAddress, std::uint16_t /*word*/,
                   std::uint8_t high, std::uint8_t low) {
  listing.commit(buildWordLine(listing.reserve(kMaxWordLine), wordAddress, high, low));
}

std::error_code scanTape(TapeByteReader& tape, OutputFile& listing, const ScanNotes& notes) {
  ScanState state;
  while (!tape.atEnd() && !state.endOfTape) {
    if (!listRecordAtHand(tape, listing, state, notes)) {
      if (auto error = scanStep(tape, listing, state, notes)) return error;
    }
    if (auto error = listing.error()) return error;
  }
  return {};
}

}  // namespace tapelist
