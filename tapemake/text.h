// The text tapemake reads: lines of an address and a word in octal, one to six digits each,
// separated by blanks, with anything after them ignored, so that tapelist's listing is read as
// it stands. Blank lines and lines whose first character (after blanks) is '#' are skipped; a CR
// before the line feed is a blank like any other.
#pragma once

#include <cstdint>
#include <string>

namespace tapemake {

/// The highest address a line may give: tapelist lists a record that runs past 177777 up to
/// 200375, and such an address is taken modulo 65536.
inline constexpr std::uint32_t kHighestAddress = 0200375;
/// The highest word a line may give.
inline constexpr std::uint32_t kHighestWord = 0177777;

/// Where one line stands while its bytes come in.
struct LineScan {
  enum class Step { lead, address, gap, word, rest, comment, wrong };
  Step step = Step::lead;
  std::uint32_t address = 0;
  std::uint32_t word = 0;
  unsigned addressDigits = 0;
  unsigned wordDigits = 0;
};

/// What one whole line gives.
struct TextLine {
  enum class Kind { skipped, word, wrong };
  Kind kind = Kind::skipped;
  std::uint16_t address = 0;  ///< taken modulo 65536
  std::uint16_t word = 0;
  std::string reason;  ///< why a wrong line is not an address and a word
};

/// Takes the next byte of a line, its line feed excepted.
void scanByte(LineScan& scan, char byte);

/// What the line scanned so far gives, once its line feed (or the end of the text) has come.
TextLine endLine(const LineScan& scan);

}  // namespace tapemake
