// A small model of a VT100 screen: feeds it a program's terminal output and reads back what a
// person would see. It knows the sequences the console writes (CR, LF, BS, BEL, ESC [ n A/B/C/D,
// ESC [ H, ESC [ J, ESC [ 2 J, ESC [ K), the deferred wrap of the last column, characters two
// columns wide (CJK, emoji), which start the next row when they do not fit, and combining
// marks, which take no column. Its widths are a few ranges of its own, not the C library's.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

class Screen {
 public:
  Screen(std::size_t rows, std::size_t columns);
  void feed(const std::string& bytes);
  /// The screen's rows, trailing blanks removed, empty rows at the bottom dropped.
  std::string text() const;
  std::size_t cursorRow() const { return row_; }
  std::size_t cursorColumn() const { return column_; }
  int bells() const { return bells_; }

 private:
  void put(const std::string& character);
  void lineFeed();
  void controlSequence(const std::string& parameters, char final);

  std::size_t rows_, columns_;
  std::vector<std::vector<std::string>> cells_;  // a character each; empty is blank
  std::size_t row_ = 0, column_ = 0;
  bool wrapPending_ = false;
  int bells_ = 0;
  std::string pending_;  // an unfinished escape sequence or UTF-8 character
};

}  // namespace testing_support
