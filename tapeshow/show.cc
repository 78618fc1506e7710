#include "tapeshow/show.h"

#include <algorithm>
#include <cstring>

#include "tapecore/record.h"

namespace tapeshow {
namespace {

using tapecore::InputFile;
using tapecore::OutputFile;

// The bytes of a record after its count: delimiter, address, words and checksum.
constexpr std::size_t kMaxRest = tapecore::recordLength(kMaxShownCount) - 1;
// The longest text of one record: the count line, kMaxShownCount words and the checksum lines.
constexpr std::size_t kMaxRecordText = 64 + 8 * kMaxShownCount;

template <std::size_t N>
std::uint8_t* put(std::uint8_t* to, const char (&text)[N]) {
  std::memcpy(to, text, N - 1);
  return to + N - 1;
}

// Skips zero bytes a buffer at a time and gives the first byte that is not 0, or -1 where the
// file ends first.
int skipZeros(InputFile& in) {
  int byte = in.get();  // mostly a count at once
  while (byte == 0) {
    in.consume(tapecore::leadingZeros({in.data(), in.buffered()}));
    byte = in.get();  // the byte after the zeros, or the first of the next buffer
  }
  return byte;
}

// Takes up to `n` bytes one by one, for a record that is not whole in the buffer; returns how
// many the file held.
std::size_t gather(InputFile& in, std::uint8_t* bytes, std::size_t n) {
  std::size_t got = 0;
  for (int byte; got < n && (byte = in.get()) >= 0;)
    bytes[got++] = static_cast<std::uint8_t>(byte);
  return got;
}

// The text of a record with `count` words from the `got` bytes after its count that the file
// held. A record cut short shows its count line and the whole words before the cut, and nothing
// made of bytes the file does not hold.
std::uint8_t* formatRecord(std::uint8_t* at, int count, const std::uint8_t* rest, std::size_t got) {
  if (got < 3) return at;
  auto wordAt = [&](std::size_t offset) {
    return tapecore::makeWord(rest[offset], rest[offset + 1]);
  };
  at = put(at, "COUNT = ");
  at = put(tapecore::putOctal6(at, static_cast<std::uint32_t>(count)), "   ADDRESS = ");
  at = put(tapecore::putOctal6(at, wordAt(1)), "\n");
  std::size_t words = std::min<std::size_t>(static_cast<std::size_t>(count), (got - 3) / 2);
  for (std::size_t i = 0; i < words; ++i)
    at = tapecore::putOctalColumn(at, rest[3 + 2 * i], rest[4 + 2 * i]);
  if (got == tapecore::recordLength(static_cast<std::size_t>(count)) - 1) {
    at = put(at, "\nCHECKSUM = ");
    return put(tapecore::putOctal6(at, wordAt(got - 2)), "\n\n");
  }
  return words > 0 ? put(at, "\n") : at;
}

}  // namespace

ShowResult showRecords(InputFile& in, OutputFile& out) {
  std::uint8_t gathered[kMaxRest];
  for (;;) {
    int count = skipZeros(in);
    if (count < 0)
      return in.error() ? ShowResult{ShowEnd::readFailure, 0, in.error()} : ShowResult{};
    if (count > kMaxShownCount)
      return {ShowEnd::countTooLarge, static_cast<std::uint8_t>(count), {}};
    std::size_t length = tapecore::recordLength(static_cast<std::size_t>(count)) - 1;
    // Mostly the whole record is in the buffer and is formatted from there.
    bool buffered = in.buffered() >= length || (!in.fill(length) && in.buffered() >= length);
    const std::uint8_t* rest = buffered ? in.data() : gathered;
    std::size_t got = buffered ? length : gather(in, gathered, length);
    if (got == 0 && in.error()) return {ShowEnd::readFailure, 0, in.error()};
    if (got == 0 || rest[0] != 0) return {ShowEnd::badDelimiter, 0, {}};
    out.commit(formatRecord(out.reserve(kMaxRecordText), count, rest, got));
    if (buffered) in.consume(length);
    if (got < length)
      return in.error() ? ShowResult{ShowEnd::readFailure, 0, in.error()}
                        : ShowResult{ShowEnd::cutRecord, 0, {}};
  }
}

}  // namespace tapeshow
