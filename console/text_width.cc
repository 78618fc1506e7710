/*
 * Splits UTF-8 text into characters and measures them in terminal columns, keeping no state
 * between calls. The functions that walk or measure text rest on characterLength, which gives 1
 * for a byte that is part of no valid character, so a forward walk always advances and malformed
 * input is passed byte by byte. Widths come from a binary search in two range tables, after
 * controls, ASCII and invalid bytes have been sorted out.
 */
#include "console/text_width.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "console/width_table.h"

namespace console {
namespace {

constexpr unsigned char kDelete = 0x7F;
constexpr unsigned char kFirstC1 = 0x80;
constexpr unsigned char kLastC1 = 0x9F;
// C1 controls encoded in UTF-8: this lead byte and a second byte in kFirstC1..kLastC1.
constexpr unsigned char kC1Lead = 0xC2;
// Every character below the first that the tables hold takes one column.
constexpr char32_t kFirstNotNarrow = std::min(kZeroWidth[0].first, kDoubleWidth[0].first);

// Needs ranges sorted and not overlapping: the search finds the first range that begins after the
// point, so only the one before it can hold the point.
template <std::size_t N>
bool within(const WidthRange (&ranges)[N], char32_t point) {
  const WidthRange* after =
      std::upper_bound(std::begin(ranges), std::end(ranges), point,
                       [](char32_t value, const WidthRange& range) { return value < range.first; });
  return after != std::begin(ranges) && point <= after[-1].last;
}

unsigned char byteAt(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// The code point of `character`, one valid UTF-8 character.
char32_t codePoint(std::string_view character) {
  // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. It would cut a
  // bit from ASCII, which characterWidth answers earlier. E2 82 AC gives 0x2, then 0x82, then
  // 0x20AC.
  char32_t point = byteAt(character, 0) & (0xFFu >> (character.size() + 1));
  for (std::size_t i = 1; i < character.size(); ++i)
    point = point << 6 | (byteAt(character, i) & 0x3Fu);
  return point;
}

}  // namespace

int utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  // Continuation bytes, and C0 and C1, which could only begin overlong forms of ASCII.
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}

bool continuesCharacter(unsigned char lead, std::size_t index, unsigned char byte) {
  unsigned char low = 0x80, high = 0xBF;
  if (index == 1) {
    if (lead == 0xE0) low = 0xA0;   // below: overlong
    if (lead == 0xED) high = 0x9F;  // above: surrogates
    if (lead == 0xF0) low = 0x90;   // below: overlong
    if (lead == 0xF4) high = 0x8F;  // above: beyond U+10FFFF
  }
  return byte >= low && byte <= high;
}

std::size_t characterLength(std::string_view text, std::size_t at) {
  unsigned char lead = byteAt(text, at);
  std::size_t length = static_cast<std::size_t>(utf8Length(lead));
  if (length == 0 || at + length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    if (!continuesCharacter(lead, i, byteAt(text, at + i))) return 1;
  }
  return length;
}

std::size_t characterStart(std::string_view text, std::size_t at) {
  // Only a valid character that ends exactly at `at` matches; ASCII and stray bytes fall through
  // to one byte back.
  for (std::size_t back = 2; back <= 4 && back <= at; ++back) {
    if (characterLength(text, at - back) == back) return at - back;
  }
  return at - 1;
}

std::size_t wholeCharactersLength(std::string_view text) {
  // Three bytes back are enough, as a cut character lacks at least one of its four. For 61 E2 82,
  // 82 begins nothing, then E2 wants three bytes and has two, so the result is 1.
  for (std::size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    std::size_t at = text.size() - back;
    auto length = static_cast<std::size_t>(utf8Length(byteAt(text, at)));
    if (length <= back) continue;
    bool cut = true;
    for (std::size_t i = 1; i < back; ++i)
      cut = cut && continuesCharacter(byteAt(text, at), i, byteAt(text, at + i));
    if (cut) return at;
  }
  return text.size();
}

bool isControl(std::string_view character) {
  if (character.size() == 1) {
    unsigned char byte = byteAt(character, 0);
    return byte < 0x20 || byte == kDelete || (byte >= kFirstC1 && byte <= kLastC1);
  }
  return character.size() == 2 && byteAt(character, 0) == kC1Lead &&
         byteAt(character, 1) >= kFirstC1 && byteAt(character, 1) <= kLastC1;
}

bool holdsControl(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = characterLength(text, at);
    if (isControl(text.substr(at, length))) return true;
    at += length;
  }
  return false;
}

int characterWidth(std::string_view character) {
  if (character.empty()) return 0;
  if (isControl(character)) return -1;
  if (byteAt(character, 0) < 0x80) return 1;
  // Must come before codePoint, which does not check its input.
  if (characterLength(character, 0) != character.size()) return 1;  // no valid UTF-8
  char32_t point = codePoint(character);
  if (point < kFirstNotNarrow) return 1;
  if (within(kZeroWidth, point)) return 0;
  return within(kDoubleWidth, point) ? 2 : 1;
}

std::size_t displayWidth(std::string_view text) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t length = characterLength(text, at);
    int columns = characterWidth(text.substr(at, length));
    // Skips the -1 of a control, which would wrap around as an unsigned number.
    if (columns > 0) width += static_cast<std::size_t>(columns);
    at += length;
  }
  return width;
}

}  // namespace console
