#include "tapejoin/copy.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <span>

#include "tapecore/record.h"

namespace tapejoin {
namespace {

using tapecore::OutputFile;
using tapecore::TapeByteReader;

// The bytes of a record after its count: delimiter, address, data words and checksum.
constexpr std::size_t kMaxRest = tapecore::recordLength(255) - 1;

// Takes the next `want` bytes: straight from the bytes at hand when they hold all of them, or
// else one by one through nextByte into `room`, with zeros beyond the end of the file.
std::error_code takeRest(TapeByteReader& reader, std::size_t want, std::uint8_t* room,
                         std::span<const std::uint8_t>& taken) {
  std::span<const std::uint8_t> atHand = reader.bytesAtHand();
  if (atHand.size() >= want) {
    taken = atHand.first(want);
    reader.consume(want);
    return {};
  }
  for (std::size_t i = 0; i < want; ++i) {
    if (auto error = reader.nextByte(room[i])) return error;
  }
  taken = {room, want};
  return {};
}

// Takes bytes until one is not 0, or `limit` zeros have been taken, or a 0 comes with the end of
// the file (from there on every byte is 0); `byte` is the last one taken. Runs of zeros are taken
// from the bytes at hand with the byte after them, or else one byte through nextByte.
std::error_code skipZeros(TapeByteReader& reader, std::uint64_t limit, std::uint8_t& byte) {
  std::uint64_t zeros = 0;
  do {
    std::span<const std::uint8_t> atHand = reader.bytesAtHand();
    std::size_t taken = 1;
    if (atHand.empty()) {
      if (auto error = reader.nextByte(byte)) return error;
    } else {
      taken = static_cast<std::size_t>(std::min<std::uint64_t>(
          {tapecore::leadingZeros(atHand) + 1, atHand.size(), limit - zeros}));
      byte = atHand[taken - 1];
      reader.consume(taken);
    }
    zeros += taken - (byte != 0);
  } while (byte == 0 && zeros < limit && !reader.atEnd());
  return {};
}

// A record from its count on: the count, 0 for the delimiter read, then the address, the data
// words and the checksum exactly as read (zeros where the file has ended).
std::error_code copyRecord(TapeByteReader& reader, OutputFile& output, std::uint8_t count) {
  std::size_t length = tapecore::recordLength(count);
  std::uint8_t room[kMaxRest];
  std::span<const std::uint8_t> rest;
  if (auto error = takeRest(reader, length - 1, room, rest)) return error;
  std::uint8_t* at = output.reserve(length);
  at[0] = count;
  at[1] = 0;
  std::memcpy(at + 2, rest.data() + 1, length - 2);
  output.commit(at + length);
  return {};
}

}  // namespace

void writeZeros(OutputFile& output) {
  static constexpr std::uint8_t kZeros[kZeroRunLength] = {};
  output.write(kZeros, sizeof kZeros);
}

std::error_code copyInput(TapeByteReader& reader, OutputFile& output, CopyOutcome& outcome) {
  outcome = {};
  std::uint8_t count;
  if (auto error = skipZeros(reader, std::numeric_limits<std::uint64_t>::max(), count))
    return error;
  outcome.hadRecords = count != 0;
  while (count != 0) {
    bool beyondBefore = reader.beyondEnd();
    if (auto error = copyRecord(reader, output, count)) return error;
    if (reader.beyondEnd() && !beyondBefore) outcome.cutOff = true;
    if (auto error = output.error()) return error;
    if (auto error = skipZeros(reader, kEndingZeros, count)) return error;
  }
  return {};
}

}  // namespace tapejoin
