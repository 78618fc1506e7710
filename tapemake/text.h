// The text tapemake reads: lines of an address and a word in octal, one to six digits each,
// separated by blanks, with anything after them ignored, so that tapelist's listing is read as
// it stands. Blank lines and lines whose first character (after blanks) is '#' are skipped; a CR
// before the line feed is a blank like any other.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

/// Takes the next bytes of a line, its line feed excepted, as far as they can change what the
/// line gives: after the word, a comment's '#' or a wrong byte the rest is not looked at.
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

}  // namespace tapemake
