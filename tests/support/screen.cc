#include "tests/support/screen.h"

#include <algorithm>
#include <stdexcept>

namespace testing_support {

Screen::Screen(std::size_t rows, std::size_t columns)
    : rows_(rows), columns_(columns), cells_(rows, std::vector<std::string>(columns)) {}

void Screen::lineFeed() {
  if (row_ + 1 < rows_) {
    ++row_;
    return;
  }
  cells_.erase(cells_.begin());
  cells_.emplace_back(columns_);
}

void Screen::put(const std::string& character) {
  if (wrapPending_) {
    column_ = 0;
    lineFeed();
    wrapPending_ = false;
  }
  cells_[row_][column_] = character;
  if (column_ + 1 < columns_)
    ++column_;
  else
    wrapPending_ = true;
}

void Screen::controlSequence(const std::string& parameters, char final) {
  std::size_t n = parameters.empty() ? 1 : std::stoul(parameters);
  wrapPending_ = false;
  auto eraseRow = [&](std::size_t row, std::size_t from) {
    for (std::size_t c = from; c < columns_; ++c)
      cells_[row][c].clear();
  };
  switch (final) {
    case 'A':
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
      if (pending_.size() > 2 && byte >= 0x40 && byte <= 0x7E) {
        controlSequence(pending_.substr(2, pending_.size() - 3), c);
        pending_.clear();
      }
      continue;
    }
    if (!pending_.empty() && (byte & 0xC0) == 0x80) {
      pending_.push_back(c);
      continue;
    }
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
  if (!pending_.empty() && pending_[0] != '\x1b') put(pending_), pending_.clear();
}

std::string Screen::text() const {
  std::vector<std::string> lines;
  for (const auto& row : cells_) {
    std::string line;
    for (const auto& cell : row)
      line += cell.empty() ? std::string(" ") : cell;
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
