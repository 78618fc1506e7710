// The text tapemake reads: lines of an address and a word in octal, one to six digits each,
// separated by blanks, with anything after them ignored, so that tapelist's listing is read as
// it stands. Blank lines and lines whose first character (after blanks) is '#' are skipped; a CR
// before the line feed is a blank like any other.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace tapemake {

/// The highest address a line may give: tapelist lists a record that runs past 177777 up to
/// 200375, and such an address is taken modulo 65536.
inline constexpr std::uint32_t kHighestAddress = 0200375;
/// The highest word a line may give.
inline constexpr std::uint32_t kHighestWord = 0177777;

/// Whether `byte` parts the fields of a line: a space, a tab, or a CR, which may stand before the
/// line feed.
inline bool isBlank(char byte) {
  return byte == ' ' || byte == '\t' || byte == '\r';
}

/// Why a line is not an address and a word.
enum class LineFault {
  notAWord = 1,   ///< "not an address and a word in octal"
  tooManyDigits,  ///< "more than six octal digits"
  highAddress,    ///< "address 200376 is above 200375"
  highWord,       ///< "word 200000 is above 177777"
};

/// Where one line stands while its bytes come in. A line is wrong from its first byte that no
/// line may hold there, or its seventh digit of a field, whatever follows: the step is then
/// `wrong` and `fault` says why.
struct LineScan {
  enum class Step { lead, address, gap, word, rest, comment, wrong };
  Step step = Step::lead;
  LineFault fault = LineFault::notAWord;  ///< for the step `wrong`
  std::uint32_t address = 0;
  std::uint32_t word = 0;
  unsigned addressDigits = 0;
  unsigned wordDigits = 0;
};

/// The cause of a wrong line, as a program's error path takes any cause: the fault, and for a
/// high address or word the number the line gave (six octal digits at most), which its message
/// shows.
std::error_code lineError(LineFault fault, std::uint32_t number = 0);

/// What one whole line gives.
struct TextLine {
  enum class Kind { skipped, word, wrong };
  Kind kind = Kind::skipped;
  std::uint16_t address = 0;  ///< taken modulo 65536
  std::uint16_t word = 0;
  std::error_code cause;  ///< why a wrong line is not an address and a word (lineError)
};

/// Takes the next bytes of a line, its line feed excepted, as far as they can change what the
/// line gives: after the word, a comment's '#', a wrong byte or a seventh digit the rest is not
/// looked at.
void scanBytes(LineScan& scan, std::string_view bytes);

/// Whether the line scanned so far, once its line feed (or the end of the text) has come, is an
/// address and a word within their limits, and which; the quick test before endLine.
inline bool wordOf(const LineScan& scan, std::uint16_t& address, std::uint16_t& word) {
  bool whole = scan.step == LineScan::Step::word || scan.step == LineScan::Step::rest;
  if (!whole || scan.addressDigits > 6 || scan.wordDigits > 6 || scan.address > kHighestAddress ||
      scan.word > kHighestWord)
    return false;
  address = static_cast<std::uint16_t>(scan.address);
  word = static_cast<std::uint16_t>(scan.word);
  return true;
}

/// What the line scanned so far gives, once its line feed (or the end of the text) has come.
TextLine endLine(const LineScan& scan);

/// Whether the line scanned so far is wrong whatever is still to come of it, so that endLine can
/// tell it at once without reading on: at a wrong byte or a seventh digit, or after a word whose
/// address or word is above its limit.
inline bool knownWrong(const LineScan& scan) {
  std::uint16_t address, word;
  return scan.step == LineScan::Step::wrong ||
         (scan.step == LineScan::Step::rest && !wordOf(scan, address, word));
}

/// The bytes takeListingLine looks at: a listing's word line, "AAAAAA  WWWWWW  ", up to two
/// characters, CR and line feed.
inline constexpr std::size_t kListingLineReach = 20;

namespace listing {

// A field of a listing's word line, six octal digits and two spaces as bytesAt reads them,
// turned by kField into six digits 0 to 7 and two zero bytes; kAddress and kWord have a bit set
// wherever a field that is not that has one, and kWord allows only 0 and 1 for the word's first
// digit, so a word is at most 177777.
inline constexpr std::uint64_t kField = 0x2020'3030'3030'3030;
inline constexpr std::uint64_t kAddress = 0xFFFF'F8F8'F8F8'F8F8;
inline constexpr std::uint64_t kWord = 0xFFFF'F8F8'F8F8'F8FE;

// The value of the six digits 0 to 7 of a field turned by kField.
inline std::uint32_t valueOf(std::uint64_t digits) {
  // Two multiplications join them: by kPairs each digit with the next into six bits, in the low
  // bytes of three 16-bit lanes, then by kJoin the three lanes into the 18 bits from bit 32 on.
  // The high bits of each multiplier (from 48 on, from 56 on) add only to bits that are dropped;
  // they keep each one multiplication, which g++ would otherwise turn into a row of shifts and
  // adds, about ten instructions more for a line.
  constexpr std::uint64_t kPairs = 0x0801 | 0xA5A5'0000'0000'0000;
  constexpr std::uint64_t kJoin =
      ((std::uint64_t{1} << 44) + (std::uint64_t{1} << 22) + 1) | 0xFF00'0000'0000'0000;
  std::uint64_t pairs = (digits * kPairs >> 8) & 0x0000'003F'003F'003F;
  return static_cast<std::uint32_t>(pairs * kJoin >> 32 & 0x3FFFF);
}

// The bytes at `bytes` as one number, the first of them its lowest byte on any machine: the
// compilers make it one load.
template <typename Number, std::size_t... at>
inline Number bytesAt(const char* bytes, std::index_sequence<at...>) {
  return static_cast<Number>(
      ((static_cast<Number>(static_cast<std::uint8_t>(bytes[at])) << 8 * at) | ...));
}
template <typename Number>
inline Number bytesAt(const char* bytes) {
  return bytesAt<Number>(bytes, std::make_index_sequence<sizeof(Number)>());
}

// Which of the four bytes that `bytes` holds, its lowest first, is the first line feed; 4 when
// none is.
inline unsigned firstLineFeed(std::uint32_t bytes) {
  constexpr std::uint32_t kOnes = 0x0101'0101;
  std::uint32_t zeroWhereLineFeed = bytes ^ kOnes * '\n';
  // The lowest byte found is exact; those above it may be false.
  std::uint32_t found = (zeroWhereLineFeed - kOnes) & ~zeroWhereLineFeed & kOnes << 7;
  return found == 0 ? 4 : static_cast<unsigned>(std::countr_zero(found)) / 8;
}

}  // namespace listing

/// A word line of tapelist's listing, the common line, taken whole from the kListingLineReach
/// bytes at `line`: six digits, two spaces, six digits, two spaces, then anything up to a line
/// feed among those bytes, with an address and a word within their limits. Gives its address
/// (modulo 65536), its word and where its line feed is, just as scanBytes and wordOf would;
/// returns false for any other line, which scanBytes then takes.
inline bool takeListingLine(const char* line, std::uint16_t& address, std::uint16_t& word,
                            std::size_t& lineFeed) {
  constexpr std::size_t kFieldBytes = 8, kTail = kListingLineReach - 2 * kFieldBytes;
  std::uint64_t first = listing::bytesAt<std::uint64_t>(line) ^ listing::kField;
  std::uint64_t second = listing::bytesAt<std::uint64_t>(line + kFieldBytes) ^ listing::kField;
  if (((first & listing::kAddress) | (second & listing::kWord)) != 0) return false;
  std::uint32_t value = listing::valueOf(first);
  unsigned end = listing::firstLineFeed(listing::bytesAt<std::uint32_t>(line + 2 * kFieldBytes));
  if (value > kHighestAddress || end == kTail) return false;
  address = static_cast<std::uint16_t>(value);
  word = static_cast<std::uint16_t>(listing::valueOf(second));
  lineFeed = 2 * kFieldBytes + end;
  return true;
}

}  // namespace tapemake
