#include "tapemake/text.h"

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

}  // namespace

void scanByte(LineScan& scan, char byte) {
  using Step = LineScan::Step;
  switch (scan.step) {
    case Step::lead:
      if (isOctalDigit(byte)) {
        scan.step = Step::address;
        addDigit(scan.address, scan.addressDigits, byte);
      } else if (byte == '#') {
        scan.step = Step::comment;
      } else if (!isBlank(byte)) {
        scan.step = Step::wrong;
      }
      return;
    case Step::address:
      if (isOctalDigit(byte))
        addDigit(scan.address, scan.addressDigits, byte);
      else
        scan.step = isBlank(byte) ? Step::gap : Step::wrong;
      return;
    case Step::gap:
      if (isOctalDigit(byte)) {
        scan.step = Step::word;
        addDigit(scan.word, scan.wordDigits, byte);
      } else if (!isBlank(byte)) {
        scan.step = Step::wrong;
      }
      return;
    case Step::word:
      if (isOctalDigit(byte))
        addDigit(scan.word, scan.wordDigits, byte);
      else
        scan.step = isBlank(byte) ? Step::rest : Step::wrong;
      return;
    case Step::rest:
    case Step::comment:
    case Step::wrong:
      return;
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
  if (scan.addressDigits > kMostDigits || scan.wordDigits > kMostDigits)
    return wrongLine("more than six octal digits");
  if (scan.address > kHighestAddress)
    return wrongLine("address " + tapecore::formatOctal6(scan.address) + " is above 200375");
  if (scan.word > kHighestWord)
    return wrongLine("word " + tapecore::formatOctal6(scan.word) + " is above 177777");
  TextLine line;
  line.kind = TextLine::Kind::word;
  line.address = static_cast<std::uint16_t>(scan.address);
  line.word = static_cast<std::uint16_t>(scan.word);
  return line;
}

}  // namespace tapemake
