// The findings of a map: what tapemap notes of a tape image as it reads it, as plain data, kept
// in file order until a writer of the map takes them after the ranges. A few stay in memory;
// many go on to a temporary file, so that memory stays the same whatever their number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

namespace tapemap {

/// One finding. Which fields hold something depends on its kind, as each kind says.
struct Finding {
  enum class Kind : std::uint8_t {
    /// A run of `zeros` zero bytes at `offset`, after a record and before another, that ends
    /// tapejoin's reading (and tapelist's, from tapecore::kListEndingZeros on).
    zeroRun,
    /// The record `record` at `offset` counts `count` words, more than tapeshow shows.
    countAboveShown,
    /// The record `record` at `offset` has the delimiter `delimiter`, not 0.
    delimiterNotZero,
    /// The record `record` at `offset`, at `address`, carries the checksum `stored` where its
    /// address and words give `computed`.
    checksumError,
    /// The record `record` at `offset`, of `count` words, is cut off by the end of the file
    /// after `words` of them.
    cutOff,
    /// The record `record` at `offset` loads `words` words from `address` on, past 177777.
    wraps,
    /// The last record, `record` at `offset`, is followed by `zeros` zero bytes, fewer than end
    /// tapelist's reading.
    noTrailer,
  };
  Kind kind = Kind::zeroRun;
  bool addressHeld = false;    ///< `address` was read: a record may be cut off before it
  std::uint8_t delimiter = 0;  ///< delimiterNotZero
  std::uint16_t address = 0;   ///< the record's address, where addressHeld
  std::uint16_t stored = 0;    ///< checksumError: the checksum the record carries
  std::uint16_t computed = 0;  ///< checksumError: the one its address and words give
  std::uint32_t count = 0;     ///< the record's count of words
  std::uint64_t words = 0;     ///< cutOff: the words it holds whole; wraps: the words it loads
  std::uint64_t record = 0;    ///< the record's number, from 1
  std::uint64_t offset = 0;    ///< where the record, or the zero run, begins in the file
  std::uint64_t zeros = 0;     ///< zeroRun, noTrailer: how many zero bytes
};

class FindingLog {
 public:
  /// Findings kept in memory, 64 KiB of them, before the log goes on to a temporary file.
  static constexpr std::size_t kInMemory = 64 * 1024 / sizeof(Finding);

  FindingLog();
  ~FindingLog();
  FindingLog(const FindingLog&) = delete;
  FindingLog& operator=(const FindingLog&) = delete;

  void add(const Finding& finding);

  /// Calls visit(const Finding&) for every finding added, in order. Fails when the temporary
  /// file failed, then or now.
  template <typename Visit>
  std::error_code forEach(Visit&& visit) {
    if (error_) return error_;
    if (file_) {
      if (auto error = rewind()) return error;
      Finding piece[kReadAtOnce];
      for (std::size_t got; (got = readSpilled(piece, kReadAtOnce)) > 0;)
        for (std::size_t i = 0; i < got; ++i)
          visit(piece[i]);
      if (auto error = readFailure()) return error;
    }
    for (const Finding& finding : kept_)
      visit(finding);
    return {};
  }

 private:
  static constexpr std::size_t kReadAtOnce = 16 * 1024 / sizeof(Finding);

  std::error_code spill();
  std::error_code rewind();
  std::size_t readSpilled(Finding* into, std::size_t most);
  std::error_code readFailure();

  std::vector<Finding> kept_;
  std::FILE* file_ = nullptr;
  std::error_code error_;
};

}  // namespace tapemap
