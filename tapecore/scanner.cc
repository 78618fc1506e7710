#include "tapecore/scanner.h"

#include <algorithm>
#include <cassert>

namespace tapecore {

std::error_code TapeScanner::nextPart(TapePart& part, std::uint64_t zeroLimit) {
  assert(zeroLimit > 0);
  if (failure_) return failure_;
  if (!countTaken_ && !ended_) {
    if (auto error = takeZeros(part, zeroLimit)) return fail(error);
    if (part.length > 0) return {};
  }
  if (ended_) {
    part = TapePart{TapePartKind::end, offset_, 0, 0, false, {}, {}};
    return {};
  }
  if (auto error = takeRecord(part)) return fail(error);
  return {};
}

std::error_code TapeScanner::fail(std::error_code error) {
  failure_ = error;
  return error;
}

// The zeros from the reader's position on, at most `limit`: a run of them at a time from the
// bytes at hand, a hole of a sparse file at a time where none are at hand, and else one through
// nextByte(). The run ends before a byte that is not 0, which stays at hand or, taken through
// nextByte(), is kept as the next count; and at the end of the file, which shows by a zero that
// comes with atEnd() (the file's last byte) or by a filler beyond the file.
std::error_code TapeScanner::takeZeros(TapePart& part, std::uint64_t limit) {
  part = TapePart{TapePartKind::zeros, offset_, 0, 0, false, {}, {}};
  while (part.length < limit) {
    std::span<const std::uint8_t> atHand = reader_.bytesAtHand();
    if (!atHand.empty()) {
      std::size_t run = leadingZeros(atHand);
      std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(run, limit - part.length));
      reader_.consume(n);
      part.length += n;
      part.beforeEnd += n;
      offset_ += n;
      if (n < atHand.size()) break;
      continue;
    }
    if (std::uint64_t n = reader_.skipHole(limit - part.length)) {
      part.length += n;
      part.beforeEnd += n;
      offset_ += n;
      continue;
    }
    std::uint8_t byte;
    if (auto error = reader_.nextByte(byte)) return error;
    if (reader_.beyondEnd()) {
      ended_ = part.toEnd = true;
      break;
    }
    ++offset_;
    if (byte != 0) {
      room_[0] = byte;
      countTaken_ = true;
      countBeforeEnd_ = !reader_.atEnd();
      break;
    }
    ++part.length;
    if (reader_.atEnd()) {  // the last byte of the file; only fillers follow
      ended_ = part.toEnd = true;
      break;
    }
    ++part.beforeEnd;
  }
  return {};
}

// A record from its count on: straight from the bytes at hand when they hold all of it, which
// no end of the file comes with, or else taken byte by byte.
std::error_code TapeScanner::takeRecord(TapePart& part) {
  if (!countTaken_) {
    std::span<const std::uint8_t> atHand = reader_.bytesAtHand();
    if (!atHand.empty() && atHand.size() >= recordLength(atHand[0])) {
      recordAtHand(part, atHand);
      return {};
    }
    if (auto error = reader_.nextByte(room_[0])) return error;
    countBeforeEnd_ = !reader_.atEnd();
    ++offset_;
  }
  countTaken_ = false;
  return recordByteByByte(part);
}

// The rest of the record whose count room_[0] holds, through nextByte() into room_: fillers
// beyond the end of the file complete a record that the file cuts off.
std::error_code TapeScanner::recordByteByByte(TapePart& part) {
  std::size_t length = recordLength(room_[0]);
  std::size_t held = 1, beforeEnd = countBeforeEnd_ ? 1 : 0;
  for (std::size_t i = 1; i < length; ++i) {
    if (auto error = reader_.nextByte(room_[i])) return error;
    held += held == i && !reader_.beyondEnd();
    beforeEnd += beforeEnd == i && !reader_.atEnd();
  }
  part = TapePart{held == length ? TapePartKind::record : TapePartKind::cutRecord,
                  offset_ - 1,
                  held,
                  beforeEnd,
                  false,
                  readRecord({room_, length}),
                  {room_, length}};
  offset_ += held - 1;
  ended_ = reader_.atEnd();  // the record's last byte was the file's, or lay beyond it
  return {};
}

// Only the count and the delimiter of each record are looked at, so that a program that passes
// such records on unchanged pays little for each.
std::span<const std::uint8_t> TapeScanner::recordsAtHand(std::uint8_t delimiter) {
  if (countTaken_ || failure_) return {};
  std::span<const std::uint8_t> atHand = reader_.bytesAtHand();
  std::size_t taken = 0;
  while (taken < atHand.size() && atHand[taken] != 0) {
    std::size_t length = recordLength(atHand[taken]);
    if (atHand.size() - taken < length || atHand[taken + 1] != delimiter) break;
    taken += length;
  }
  reader_.consume(taken);
  offset_ += taken;
  return atHand.first(taken);
}

std::error_code nextAfterZeros(TapeScanner& scanner, TapePart& part) {
  do {
    if (auto error = scanner.next(part)) return error;
  } while (part.kind == TapePartKind::zeros);
  return {};
}

}  // namespace tapecore
