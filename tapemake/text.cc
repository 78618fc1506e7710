#include "tapemake/text.h"

#include <bit>
#include <cstring>

#include "tapecore/record.h"

namespace tapemake {
namespace {

constexpr unsigned kMostDigits = 6;

bool isBlank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r';
}
bool isOctalDigit(char byte) {
  return byte >= '0' && byte <= '7';
}

// Digits beyond the sixth are counted only, so the value never overflows.
void addDigit(std::uint32_t& value, unsigned& digits, char byte) {
  if (++digits <= kMostDigits) value = value * 8 + static_cast<std::uint32_t>(byte - '0');
}

TextLine wrongLine(std::string reason) {
  TextLine line;
  line.kind = TextLine::Kind::wrong;
  line.reason = std::move(reason);
  return line;
}

// How many of `bytes`, from `at` on, are blanks; and octal digits, whose value goes into `value`
// (digits beyond the sixth are counted only, so it never overflows).
std::size_t blanks(std::string_view bytes, std::size_t at) {
  std::size_t from = at;
  while (at < bytes.size() && isBlank(bytes[at]))
    ++at;
  return at - from;
}

std::size_t digits(std::string_view bytes, std::size_t at, std::uint32_t& value, unsigned& count) {
  std::size_t from = at;
  std::uint32_t sum = value;  // kept apart from the line's bytes, so it stays in a register
  unsigned taken = count;
  for (; at < bytes.size() && isOctalDigit(bytes[at]); ++at)
    addDigit(sum, taken, bytes[at]);
  value = sum;
  count = taken;
  return at - from;
}

// The step after a field that ends at the byte `next`: `after` for a blank, `wrong` for
// anything else.
LineScan::Step stepAfter(char next, LineScan::Step after) {
  return isBlank(next) ? after : LineScan::Step::wrong;
}

// Six octal digits and two blanks in the eight bytes `field`, lowest address first: the
// digits' value, or -1 when they are not that.
std::int32_t sixDigitsAndBlanks(std::uint64_t field) {
  std::uint64_t digits = field ^ 0x2020'3030'3030'3030;  // digits to 0..7, the blanks to 0
  if ((digits & 0xFFFF'F8F8'F8F8'F8F8) != 0) return -1;  // six digits 0 to 7, two blanks 0
  // Two multiplications join them: each digit with the next into six bits, in the low bytes of
  // three 16-bit lanes, then the three lanes into the 18 bits from bit 32 on.
  std::uint64_t pairs = (digits * 0x0801 >> 8) & 0x0000'003F'003F'003F;
  std::uint64_t joined = pairs * ((std::uint64_t{1} << 44) + (std::uint64_t{1} << 22) + 1);
  return static_cast<std::int32_t>(joined >> 32 & 0x3FFFF);
}

// A whole word line of tapelist, the common case, taken at once: six digits, two blanks, six
// digits and a blank, as the steps below would take them one by one.
bool takeWordLine(LineScan& scan, std::string_view bytes, std::size_t at) {
  if constexpr (std::endian::native != std::endian::little) return false;
  if (bytes.size() - at < 16) return false;
  std::uint64_t fields[2];
  std::memcpy(fields, bytes.data() + at, sizeof fields);
  std::int32_t address = sixDigitsAndBlanks(fields[0]);
  // The word's field ends in a blank of any kind, and whatever follows it.
  std::int32_t word =
      sixDigitsAndBlanks((fields[1] & 0x0000'FFFF'FFFF'FFFF) | 0x2020'0000'0000'0000);
  if (address < 0 || word < 0 || !isBlank(bytes[at + 14])) return false;
  scan = {LineScan::Step::rest, static_cast<std::uint32_t>(address),
          static_cast<std::uint32_t>(word), 6, 6};
  return true;
}

}  // namespace

// A field at a time: each step takes the bytes that belong to it and decides the next step on the
// byte that ends it, so a line that runs on into the next buffer goes on where it stood.
void scanBytes(LineScan& scan, std::string_view bytes) {
  using Step = LineScan::Step;
  std::size_t at = 0;
  while (at < bytes.size()) {
    switch (scan.step) {
      case Step::lead:
        if (takeWordLine(scan, bytes, at)) return;
        at += blanks(bytes, at);
        if (at == bytes.size()) return;
        scan.step = isOctalDigit(bytes[at]) ? Step::address
                    : bytes[at] == '#'      ? Step::comment
                                            : Step::wrong;
        break;
      case Step::address:
        at += digits(bytes, at, scan.address, scan.addressDigits);
        if (at == bytes.size()) return;
        scan.step = stepAfter(bytes[at], Step::gap);
        break;
      case Step::gap:
        at += blanks(bytes, at);
        if (at == bytes.size()) return;
        scan.step = isOctalDigit(bytes[at]) ? Step::word : Step::wrong;
        break;
      case Step::word:
        at += digits(bytes, at, scan.word, scan.wordDigits);
        if (at == bytes.size()) return;
        scan.step = stepAfter(bytes[at], Step::rest);
        break;
      case Step::rest:
      case Step::comment:
      case Step::wrong:
        return;
    }
  }
}

TextLine endLine(const LineScan& scan) {
  using Step = LineScan::Step;
  switch (scan.step) {
    case Step::lead:
    case Step::comment:
      return {};
    case Step::address:
    case Step::gap:
    case Step::wrong:
      return wrongLine("not an address and a word in octal");
    case Step::word:
    case Step::rest:
      break;
  }
  TextLine line;
  if (wordOf(scan, line.address, line.word)) {
    line.kind = TextLine::Kind::word;
    return line;
  }
  if (scan.addressDigits > kMostDigits || scan.wordDigits > kMostDigits)
    return wrongLine("more than six octal digits");
  if (scan.address > kHighestAddress)
    return wrongLine("address " + tapecore::formatOctal6(scan.address) + " is above 200375");
  return wrongLine("word " + tapecore::formatOctal6(scan.word) + " is above 177777");
}

}  // namespace tapemake
