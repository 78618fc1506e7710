#include "tapejoin/copy.h"

#include <cstdint>
#include <cstring>
#include <span>

#include "tapecore/record.h"

namespace tapejoin {
namespace {

using tapecore::OutputFile;
using tapecore::TapeByteReader;

// A record from its count on: the count, 0 for the delimiter read, then the address, the data
// words and the checksum exactly as read (zeros where the file has ended).
std::error_code copyRecord(TapeByteReader& reader, OutputFile& output, std::uint8_t count) {
  output.put(count);
  std::uint8_t delimiter;
  if (auto error = reader.nextByte(delimiter)) return error;
  output.put(0);
  std::size_t length = tapecore::recordLength(count) - 2;
  auto* rest = reinterpret_cast<std::uint8_t*>(output.reserve(length));
  std::error_code error;
  std::size_t taken = reader.takeBytes(rest, length, error);
  output.commit(reinterpret_cast<char*>(rest + taken));
  return error;
}

// The common case: further records stand back to back in the reader's buffer, with no zero
// byte between them. They are copied in one go, then their delimiters are set to 0; this is what
// taking them one by one would give.
void copyBufferedRun(TapeByteReader& reader, OutputFile& output) {
  std::span<const std::uint8_t> bytes = reader.peekBuffered();
  std::size_t run = 0;
  while (run < bytes.size() && bytes[run] != 0 &&
         run + tapecore::recordLength(bytes[run]) <= bytes.size())
    run += tapecore::recordLength(bytes[run]);
  if (run == 0) return;
  char* copy = output.reserve(run);
  std::memcpy(copy, bytes.data(), run);
  for (std::size_t at = 0; at < run; at += tapecore::recordLength(bytes[at]))
    copy[at + 1] = 0;
  output.commit(copy + run);
  reader.skipBuffered(run);
}

}  // namespace

void writeZeros(OutputFile& output) {
  static constexpr std::uint8_t kZeros[kZeroRunLength] = {};
  output.write(kZeros, sizeof kZeros);
}

std::error_code copyInput(TapeByteReader& reader, OutputFile& output, bool& hadRecords) {
  std::uint8_t count;
  do {
    if (auto error = reader.nextByte(count)) return error;
  } while (count == 0 && !reader.atEnd());
  hadRecords = count != 0;
  while (count != 0) {
    if (auto error = copyRecord(reader, output, count)) return error;
    copyBufferedRun(reader, output);
    if (auto error = output.error()) return error;
    unsigned zeroRun = 0;
    do {
      if (auto error = reader.nextByte(count)) return error;
    } while (count == 0 && ++zeroRun < kEndingZeros);
  }
  return {};
}

}  // namespace tapejoin
