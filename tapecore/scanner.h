// TapeScanner: the parts of a tape image in file order, read through a TapeByteReader.
//
// A tape image is runs of zero bytes and records. The scanner tells them apart and hands them
// out one part at a time: a run of zeros (where it starts, how long it is), a record with its
// named fields, a record cut off by the end of the file (how far it got), and the end. What a
// part means (leader, gap, trailer, a stop) is the caller's rule: each program says where its
// reading stops, for instance by a limit on the zeros of one run, and asks for no more parts.
//
// The scanner takes zero runs a machine word at a time, and the holes of a sparse file unread,
// and records straight from the reader's bytes at hand; where those run out it takes the same
// part byte by byte through nextByte() and hands it out alike.
// TapeScanner.BulkAndByteReadingGiveTheSameParts (tests/tapecore/scanner_test.cc) holds the two
// paths to the same parts, with tapes shifted across the reader's buffer and fed through a pipe
// in small chunks; TapeScanner.TheHolesOfASparseFileAreZerosLikeAnyOther holds the holes to them.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <system_error>

#include "tapecore/byte_reader.h"
#include "tapecore/record.h"

namespace tapecore {

/// What a part of a tape image is.
enum class TapePartKind {
  zeros,      ///< a run of zero bytes: leader, gap or trailer, as the caller's rules say
  record,     ///< a whole record
  cutRecord,  ///< a record that the end of the file cuts off; nothing follows it but the end
  end,        ///< the end of the file; every later part is the end too
};

/// One part of a tape image.
struct TapePart {
  TapePartKind kind = TapePartKind::end;
  /// Where the part starts: how many bytes of the file come before it.
  std::uint64_t offset = 0;
  /// How many bytes of the file the part holds: the run's zeros, or the record's bytes (fewer
  /// than recordLength(record.count) for a cut record). 0 for the end.
  std::uint64_t length = 0;
  /// How many of them the reader handed out before its atEnd() turned true; less than `length`
  /// only where the end of the file shows inside the part.
  std::uint64_t beforeEnd = 0;
  /// zeros: the file ends with this run; nothing but the end follows it.
  bool toEnd = false;
  /// record, cutRecord: the fields. A cut record's bytes beyond the end of the file read as 0,
  /// as the reader hands them out. The words stay valid until the next call of next(), and as
  /// long as `bytes` does.
  TapeRecord record;
  /// record, cutRecord: all recordLength(record.count) bytes of the record in file order. They
  /// stay in place until the scanner reads on: until a call of next() while nextIsAtHand() is
  /// false.
  std::span<const std::uint8_t> bytes;
};

/// No limit on the zeros of one run.
inline constexpr std::uint64_t kNoZeroLimit = std::numeric_limits<std::uint64_t>::max();

/// Hands out the parts of the tape image that a reader is open on, from the reader's position.
class TapeScanner {
 public:
  /// Scans through `reader`, which must stay open while the scanner is used.
  explicit TapeScanner(TapeByteReader& reader) : reader_(reader) {}
  TapeScanner(const TapeScanner&) = delete;
  TapeScanner& operator=(const TapeScanner&) = delete;

  /// The next part. A run of zeros is handed out whole, or its first `zeroLimit` zeros (at least
  /// 1) when it is longer: the next call then goes on with the rest of the run. A failed read is
  /// returned, without a part, by this call and every later one.
  std::error_code next(TapePart& part, std::uint64_t zeroLimit = kNoZeroLimit) {
    if (!nextIsAtHand()) return nextPart(part, zeroLimit);
    recordAtHand(part, reader_.bytesAtHand());  // the common case, kept inline
    return {};
  }

  /// Whether the next part is a whole record in the reader's bytes at hand: asking for it reads
  /// nothing, and the bytes of the parts handed out before stay where they are.
  bool nextIsAtHand() const {
    std::span<const std::uint8_t> atHand = reader_.bytesAtHand();
    return !countTaken_ && !failure_ && !atHand.empty() && atHand[0] != 0 &&
           atHand.size() >= recordLength(atHand[0]);
  }

  /// The whole records at hand from the scanner's position on, back to back, each with delimiter
  /// `delimiter`, as long as they come: handed out at once, as that many calls of next() would
  /// hand them out, and returned as their bytes in file order. Empty when the next part is no
  /// such record at hand. The bytes stay in place as those of a part would.
  std::span<const std::uint8_t> recordsAtHand(std::uint8_t delimiter);

  /// How many bytes of the file the parts handed out so far hold: where the next part starts.
  /// A count already taken through nextByte() belongs to the next part.
  std::uint64_t offset() const { return offset_ - (countTaken_ ? 1 : 0); }

 private:
  std::error_code nextPart(TapePart& part, std::uint64_t zeroLimit);
  // A whole record that the bytes at hand begin with.
  void recordAtHand(TapePart& part, std::span<const std::uint8_t> atHand) {
    std::size_t length = recordLength(atHand[0]);
    part.kind = TapePartKind::record;
    part.offset = offset_;
    part.length = part.beforeEnd = length;
    part.toEnd = false;
    part.record = readRecord(atHand);
    part.bytes = atHand.first(length);
    reader_.consume(length);
    offset_ += length;
  }
  std::error_code takeZeros(TapePart& part, std::uint64_t limit);
  std::error_code takeRecord(TapePart& part);
  std::error_code recordByteByByte(TapePart& part);
  std::error_code fail(std::error_code error);

  TapeByteReader& reader_;
  std::uint64_t offset_ = 0;
  bool countTaken_ = false;      // room_[0] holds a count already taken through nextByte()
  bool countBeforeEnd_ = false;  // and it came before the end showed
  bool ended_ = false;           // nothing but the end of the file follows
  std::error_code failure_;
  std::uint8_t room_[kMaxRecordLength] = {};  // a record taken byte by byte
};

/// The first part after the scanner's position that is not zeros: a record, a cut record or the
/// end. The zeros before it are read at the speed of any run of zeros.
std::error_code nextAfterZeros(TapeScanner& scanner, TapePart& part);

}  // namespace tapecore
