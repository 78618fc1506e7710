#include "tapeshow/show.h"

#include <cstring>
#include <optional>

#include "tapecore/record.h"

namespace tapeshow {
namespace {

using tapecore::InputFile;
using tapecore::OutputFile;

// The longest text of one record: the count line, kMaxShownCount words and the checksum lines.
constexpr std::size_t kMaxRecordText = 64 + 8 * kMaxShownCount;

void putText(OutputFile& out, const char* text) {
  out.write(text, std::strlen(text));
}

template <std::size_t N>
char* put(char* to, const char (&text)[N]) {
  std::memcpy(to, text, N - 1);
  return to + N - 1;
}

void putOctal(OutputFile& out, std::uint32_t value, const char* after) {
  std::size_t afterLength = std::strlen(after);
  char* end = tapecore::putOctal6(out.reserve(6 + afterLength), value);
  std::memcpy(end, after, afterLength);
  out.commit(end + afterLength);
}

// Skips zero bytes and gives the first byte that is not 0, or -1 where the file ends first.
int skipZeros(InputFile& in) {
  int byte;
  do
    byte = in.get();
  while (byte == 0);
  return byte;
}

std::optional<std::uint16_t> readWord(InputFile& in) {
  int high = in.get();
  if (high < 0) return std::nullopt;
  int low = in.get();
  if (low < 0) return std::nullopt;
  return tapecore::makeWord(static_cast<std::uint8_t>(high), static_cast<std::uint8_t>(low));
}

// The file gave no more bytes inside a record: a failed read, or a plain end of the file.
ShowResult missingBytes(const InputFile& in) {
  if (in.error()) return {ShowEnd::readFailure, 0, in.error()};
  return {ShowEnd::cutRecord, 0, {}};
}

// Prints the words of one record and its checksum; the count line is already out.
std::optional<ShowResult> showBody(InputFile& in, OutputFile& out, int count) {
  for (int i = 0; i < count; ++i) {
    auto word = readWord(in);
    if (!word) {
      if (i > 0) putText(out, "\n");
      return missingBytes(in);
    }
    putOctal(out, *word, "  ");
  }
  auto checksum = readWord(in);
  putText(out, "\n");
  if (!checksum) return missingBytes(in);
  putText(out, "CHECKSUM = ");
  putOctal(out, *checksum, "\n\n");
  return std::nullopt;
}

// The common case: the whole rest of the record (delimiter, address, words, checksum) is in the
// input buffer and holds no surprise, so it is decoded and formatted in one go.
bool showBuffered(InputFile& in, OutputFile& out, int count) {
  std::size_t rest = tapecore::recordLength(static_cast<std::size_t>(count)) - 1;
  if (in.fill(rest) || in.buffered() < rest || in.data()[0] != 0) return false;
  const std::uint8_t* bytes = in.data() + 1;
  auto wordAt = [&](int i) { return tapecore::makeWord(bytes[2 * i], bytes[2 * i + 1]); };
  char* text = out.reserve(kMaxRecordText);
  text = put(text, "COUNT = ");
  text = put(tapecore::putOctal6(text, static_cast<std::uint32_t>(count)), "   ADDRESS = ");
  text = put(tapecore::putOctal6(text, wordAt(0)), "\n");
  for (int i = 1; i <= count; ++i)
    text = put(tapecore::putOctal6(text, wordAt(i)), "  ");
  text = put(text, "\nCHECKSUM = ");
  text = put(tapecore::putOctal6(text, wordAt(count + 1)), "\n\n");
  out.commit(text);
  in.consume(rest);
  return true;
}

}  // namespace

ShowResult showRecords(InputFile& in, OutputFile& out) {
  for (;;) {
    int count = skipZeros(in);
    if (count < 0) return in.error() ? missingBytes(in) : ShowResult{};
    if (count > kMaxShownCount)
      return {ShowEnd::countTooLarge, static_cast<std::uint8_t>(count), {}};
    if (showBuffered(in, out, count)) continue;
    int delimiter = in.get();
    if (delimiter < 0 && in.error()) return missingBytes(in);
    if (delimiter != 0) return {ShowEnd::badDelimiter, 0, {}};
    auto address = readWord(in);
    if (!address) return missingBytes(in);
    putText(out, "COUNT = ");
    putOctal(out, static_cast<std::uint32_t>(count), "   ADDRESS = ");
    putOctal(out, *address, "\n");
    if (auto stop = showBody(in, out, count)) return *stop;
  }
}

}  // namespace tapeshow
