// The findings of a map, kept in file order until the map is written after the ranges. A few
// stay in memory; many go on to a temporary file, so that memory stays the same whatever their
// number.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <system_error>

#include "tapecore/buffered_file.h"

namespace tapemap {

class FindingLog {
 public:
  /// Text kept in memory before the log goes on to a temporary file; findings in JSON take
  /// about two and a half times the room of their text, and have as much more.
  static constexpr std::size_t kMemoryLimit = 64 * 1024;
  static constexpr std::size_t kJsonMemoryLimit = 160 * 1024;
  /// More than any one finding's line takes.
  static constexpr std::size_t kLongestLine = 256;

  explicit FindingLog(std::size_t memoryLimit = kMemoryLimit);
  ~FindingLog();
  FindingLog(const FindingLog&) = delete;
  FindingLog& operator=(const FindingLog&) = delete;

  /// Adds one line, its line feed included.
  void add(std::string_view line);
  /// Writes every line added, in order, to `out`. Fails when the temporary file failed.
  std::error_code writeTo(tapecore::OutputFile& out);

 private:
  std::error_code spill();

  std::size_t memoryLimit_;
  std::string text_;
  std::FILE* file_ = nullptr;
  std::error_code error_;
};

}  // namespace tapemap
