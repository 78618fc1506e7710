#include "tapemake/text.h"

#include "tapecore/record.h"

namespace tapemake {
namespace {

constexpr unsigned kMaxDigits = 6;

bool isOctalDigit(char byte) {
  return byte >= '0' && byte <= '7';
}

// Digits beyond the sixth are counted only, so the value never overflows.
void addDigit(std::uint32_t& value, unsigned& digits, char byte) {
  if (++digits <= kMaxDigits) value = value * 8 + static_cast<std::uint32_t>(byte - '0');
}

TextLine wrongLine(LineFault fault, std::uint32_t number = 0) {
  TextLine line;
  line.kind = TextLine::Kind::wrong;
  line.cause = lineError(fault, number);
  return line;
}

// A line error's value holds its fault from bit kFaultShift on and the number the line gave
// below it: six octal digits take 18 bits.
constexpr int kFaultShift = 20;

class LineErrorCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "tapemake line"; }
  std::string message(int value) const override {
    auto number = static_cast<std::uint32_t>(value & ((1 << kFaultShift) - 1));
    switch (static_cast<LineFault>(value >> kFaultShift)) {
      case LineFault::notAWord:
        return "not an address and a word in octal";
      case LineFault::tooManyDigits:
        return "more than six octal digits";
      case LineFault::highAddress:
        return "address " + tapecore::formatOctal6(number) + " is above 200375";
      case LineFault::highWord:
        return "word " + tapecore::formatOctal6(number) + " is above 177777";
    }
    return "not an address and a word in octal";
  }
};

// How many of `bytes`, from `at` on, are blanks; and octal digits, whose value goes into `value`
// (digits beyond the sixth are counted only, so it never overflows).
std::size_t blanks(std::string_view bytes, std::size_t at) {
  std::size_t from = at;
  while (at < bytes.size() && isBlank(bytes[at]))
    ++at;
  return at - from;
}

// The digits stop at a seventh, which is taken and makes the line wrong.
std::size_t digits(std::string_view bytes, std::size_t at, std::uint32_t& value, unsigned& count) {
  std::size_t from = at;
  std::uint32_t sum = value;  // kept apart from the line's bytes, so it stays in a register
  unsigned taken = count;
  for (; at < bytes.size() && taken <= kMaxDigits && isOctalDigit(bytes[at]); ++at)
    addDigit(sum, taken, bytes[at]);
  value = sum;
  count = taken;
  return at - from;
}

// After the digits of a field: the line is wrong at its seventh digit; the field goes on at the
// end of the bytes; else the byte that ends it leads to `after` for a blank, and for anything
// else makes the line wrong. Returns false where the bytes are used up.
bool endField(LineScan& scan, std::string_view bytes, std::size_t at, unsigned count,
              LineScan::Step after) {
  if (count > kMaxDigits) {
    scan.step = LineScan::Step::wrong;
    scan.fault = LineFault::tooManyDigits;
    return false;
  }
  if (at == bytes.size()) return false;
  scan.step = isBlank(bytes[at]) ? after : LineScan::Step::wrong;
  return true;
}

}  // namespace

std::error_code lineError(LineFault fault, std::uint32_t number) {
  static const LineErrorCategory category;
  return {static_cast<int>(fault) << kFaultShift | static_cast<int>(number), category};
}

// A field at a time: each step takes the bytes that belong to it and decides the next step on the
// byte that ends it, so a line that runs on into the next buffer goes on where it stood.
void scanBytes(LineScan& scan, std::string_view bytes) {
  using Step = LineScan::Step;
  std::size_t at = 0;
  while (at < bytes.size()) {
    switch (scan.step) {
      case Step::lead:
        at += blanks(bytes, at);
        if (at == bytes.size()) return;
        scan.step = isOctalDigit(bytes[at]) ? Step::address
                    : bytes[at] == '#'      ? Step::comment
                                            : Step::wrong;
        break;
      case Step::address:
        at += digits(bytes, at, scan.address, scan.addressDigits);
        if (!endField(scan, bytes, at, scan.addressDigits, Step::gap)) return;
        break;
      case Step::gap:
        at += blanks(bytes, at);
        if (at == bytes.size()) return;
        scan.step = isOctalDigit(bytes[at]) ? Step::word : Step::wrong;
        break;
      case Step::word:
        at += digits(bytes, at, scan.word, scan.wordDigits);
        if (!endField(scan, bytes, at, scan.wordDigits, Step::rest)) return;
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
      return wrongLine(LineFault::notAWord);
    case Step::wrong:
      return wrongLine(scan.fault);
    case Step::word:
    case Step::rest:
      break;
  }
  TextLine line;
  if (wordOf(scan, line.address, line.word)) {
    line.kind = TextLine::Kind::word;
    return line;
  }
  if (scan.addressDigits > kMaxDigits || scan.wordDigits > kMaxDigits)
    return wrongLine(LineFault::tooManyDigits);
  if (scan.address > kHighestAddress) return wrongLine(LineFault::highAddress, scan.address);
  return wrongLine(LineFault::highWord, scan.word);
}

}  // namespace tapemake
