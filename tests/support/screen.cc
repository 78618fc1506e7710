/*
 * Plays terminal output byte by byte onto a grid of cells, each holding the bytes of one
 * character, and turns the grid back into text. feed gathers escape sequences and multi-byte
 * characters in pending_ and passes them to controlSequence or put; simple control characters it
 * handles itself. When a character fills the last column the cursor stays there and wrapPending_
 * delays the wrap until the next character that takes a column. An unknown escape sequence throws,
 * so a test notices it.
 */
#include "tests/support/screen.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {
namespace {

// The right half of a wide character.
const std::string kWideTail = "\x01";

char32_t decode(const std::string& character) {
  auto lead = static_cast<unsigned char>(character[0]);
  if (lead < 0x80 || character.size() == 1) return lead;
  // A lead byte of an n-byte character has n + 1 marker bits, which the shifted mask removes. For
  // E4 B8 AD, 0xE4 & 0x0F is 4, then 0x138, then 0x4E2D.
  char32_t value = lead & (0xFF >> (character.size() + 1));
  for (std::size_t i = 1; i < character.size(); ++i)
    value = (value << 6) | (static_cast<unsigned char>(character[i]) & 0x3F);
  return value;
}

int cellWidth(char32_t c) {
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x20D0 && c <= 0x20FF)) return 0;
  bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
              (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
              (c >= 0xFF00 && c <= 0xFF60) || (c >= 0x1F300 && c <= 0x1FAFF) ||
              (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

Screen::Screen(std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns), cells_(rows, std::vector<std::string>(columns)) {}

// On the bottom row the top row is dropped and a blank one added, so the cursor's row stays the
// same. The column is left alone; only a carriage return or a wrap resets it.
void Screen::lineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(columns_);
}

void Screen::put(const std::string& character) {
  std::size_t width = static_cast<std::size_t>(cellWidth(decode(character)));
  if (width == 0) {  // joins the character before it
    // The cursor stands one past the last character, or still on it when a wrap is pending. If the
    // cell found is the right half of a wide character, the mark belongs to the cell before that.
    std::size_t before = wrapPending_ || column_ == 0 ? column_ : column_ - 1;
    if (cells_[row_][before] == kWideTail) --before;
    cells_[row_][before] += character;
    return;
  }
  // On 80 columns a wide character at column 79 would need 81, so it starts the next row; at
  // column 78 it just fits and leaves the wrap pending.
  if (wrapPending_ || column_ + width > columns_) {
    column_ = 0;
    lineFeed();
    wrapPending_ = false;
  }
  cells_[row_][column_] = character;
  if (width == 2) cells_[row_][column_ + 1] = kWideTail;
  if (column_ + width < columns_)
    column_ += width;
  else
    column_ = columns_ - 1, wrapPending_ = true;
}

void Screen::controlSequence(const std::string& parameters, char final) {
  // A missing number counts as 1, so ESC [ C moves one column. Parameters that do not begin with a
  // number, such as "?25", make stoul throw.
  std::size_t n = parameters.empty() ? 1 : std::stoul(parameters);
  wrapPending_ = false;
  auto eraseRow = [&](std::size_t row, std::size_t from) {
    for (std::size_t c = from; c < columns_; ++c)
      cells_[row][c].clear();
  };
  switch (final) {
    case 'A':
      // The minimum keeps the unsigned row from wrapping below 0.
      row_ -= std::min(n, row_);
      break;
    case 'B':
      row_ = std::min(rows_ - 1, row_ + n);
      break;
    case 'C':
      column_ = std::min(columns_ - 1, column_ + n);
      break;
    case 'D':
      column_ -= std::min(n, column_);
      break;
    case 'H':
      row_ = column_ = 0;
      break;
    case 'K':
      eraseRow(row_, column_);
      break;
    case 'J':
      if (parameters == "2") {
        for (std::size_t r = 0; r < rows_; ++r)
          eraseRow(r, 0);
      } else {
        eraseRow(row_, column_);
        for (std::size_t r = row_ + 1; r < rows_; ++r)
          eraseRow(r, 0);
      }
      break;
    default: {
      std::string what = "unknown sequence ESC [ ";
      what.append(parameters).push_back(final);
      throw std::runtime_error(what);
    }
  }
}

void Screen::feed(const std::string& bytes) {
  for (char c : bytes) {
    auto byte = static_cast<unsigned char>(c);
    if (!pending_.empty() && pending_[0] == '\x1b') {
      pending_.push_back(c);
      if (pending_.size() == 2 && c != '[') throw std::runtime_error("unknown escape");
      // The '[' is itself in the range of final bytes, so the size test keeps it from ending the
      // sequence.
      if (pending_.size() > 2 && byte >= 0x40 && byte <= 0x7E) {
        // Cuts off ESC [ in front and the final byte behind: for ESC [ 1 2 C the size is 5, and
        // the two characters from index 2 are "12".
        controlSequence(pending_.substr(2, pending_.size() - 3), c);
        pending_.clear();
      }
      continue;
    }
    if (!pending_.empty() && (byte & 0xC0) == 0x80) {
      pending_.push_back(c);
      continue;
    }
    // A character's length is not taken from its lead byte: the first byte that does not continue
    // it completes it.
    if (!pending_.empty()) put(pending_), pending_.clear();
    if (byte == 0x1b)
      pending_ = c;
    else if (byte == '\r')
      column_ = 0, wrapPending_ = false;
    else if (byte == '\n')
      lineFeed(), wrapPending_ = false;
    else if (byte == '\b')
      column_ -= column_ > 0, wrapPending_ = false;
    else if (byte == '\a')
      ++bells_;
    else if (byte >= 0x80)
      pending_ = c;  // the lead byte of a UTF-8 character
    else if (byte >= 0x20)
      put(std::string(1, c));
  }
  // No byte follows the last character, so it is put now. An escape sequence may go on in the next
  // call, but a multi-byte character must not be split between calls.
  if (!pending_.empty() && pending_[0] != '\x1b') put(pending_), pending_.clear();
}

std::string Screen::text() const {
  std::vector<std::string> lines;
  for (const auto& row : cells_) {
    std::string line;
    for (const auto& cell : row) {
      if (cell != kWideTail) line += cell.empty() ? std::string(" ") : cell;
    }
    // In a blank row npos + 1 is 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  std::string out;
  for (const auto& line : lines)
    out += line + "\n";
  return out;
}

}  // namespace testing_support
