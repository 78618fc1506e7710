// The findings of a map: what tapemap notes of a tape image as it reads it, as plain data, kept
// in file order until a writer of the map takes them after the ranges. A few stay in memory;
// many go on to a temporary file, so that memory stays the same whatever their number.
#pragma once

#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

namespace tapemap {

/// One finding, as plain data: what the text and the JSON both tell of it. Which fields hold
/// something depends on its kind.
struct Finding {
  enum Kind : std::uint8_t {
    countAbove,     ///< a count above tapeshow's limit: `count`
    delimiterNot0,  ///< a delimiter that is not 0: `stored`
    checksumError,  ///< `stored` in the file where the address and the words give `computed`
    cutOff,         ///< cut off by the end of the file: `words` held whole of its `count`
    wraps,          ///< loads `words` words from `address` on, past 177777 to `last`
    zeroRun,        ///< `length` zeros after a record, enough to end tapejoin's reading
    noTrailer,      ///< `length` zeros after the last record, too few to end tapelist's
  } kind = countAbove;
  std::uint64_t record = 0;    ///< its number, from 1 in file order (zeroRun: none)
  std::uint64_t offset = 0;    ///< where the record or the run of zeros begins, in bytes
  bool hasAddress = true;      ///< false for a record cut off before its address
  std::uint16_t address = 0;   ///< the record's address
  std::uint16_t stored = 0;    ///< checksumError: the checksum in the file; delimiterNot0: the byte
  std::uint16_t computed = 0;  ///< checksumError: the address plus the words
  std::uint64_t words = 0;     ///< wraps: the words it loads; cutOff: the words held whole
  std::uint64_t count = 0;     ///< countAbove, cutOff: the words its count gives
  std::uint16_t last = 0;      ///< wraps: the last address it loads
  std::uint64_t length = 0;    ///< zeroRun: its bytes; noTrailer: the zeros after the record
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
