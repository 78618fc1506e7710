// The byte layout of a tape image, shared by every tool.
//
// A tape image is a leader of zero bytes, records one after the other (possibly with short gaps of
// zero bytes between them) and a trailer of zero bytes. A record is
//
//   count (1 byte, 1..255)  delimiter (1 byte, 0)  address (2 bytes)
//   count data words (2 bytes each)  checksum (2 bytes)
//
// with every 16-bit field stored high byte first. A record never begins with a zero byte, which
// is how a reader tells records from the zeros around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>

#include "tapecore/limits.h"

namespace tapecore {

/// Bytes in a record besides its data words: count, delimiter, address and checksum.
inline constexpr std::size_t kRecordOverhead = 6;

/// The 16-bit value of two bytes in file order: the first byte is the high one.
constexpr std::uint16_t makeWord(std::uint8_t first, std::uint8_t second) {
  return static_cast<std::uint16_t>(first << 8 | second);
}

/// Length in bytes of a record of `count` data words.
constexpr std::size_t recordLength(std::size_t count) {
  return 2 * count + kRecordOverhead;
}
/// Length in bytes of the longest record.
inline constexpr std::size_t kMaxRecordLength = recordLength(kMaxWords);

/// The data words of a record as they stand in the file, two bytes each, high byte first. A view:
/// it holds no bytes of its own.
class TapeWords {
 public:
  constexpr TapeWords() = default;
  /// The words that `bytes` holds, two bytes each; a last odd byte is no word.
  constexpr explicit TapeWords(std::span<const std::uint8_t> bytes)
      : bytes_(bytes.first(bytes.size() & ~std::size_t{1})) {}

  constexpr std::size_t size() const { return bytes_.size() / 2; }
  constexpr bool empty() const { return bytes_.empty(); }
  /// Word `i` (below size()).
  constexpr std::uint16_t operator[](std::size_t i) const { return makeWord(high(i), low(i)); }
  /// The first and second byte of word `i` in the file.
  constexpr std::uint8_t high(std::size_t i) const { return bytes_[2 * i]; }
  constexpr std::uint8_t low(std::size_t i) const { return bytes_[2 * i + 1]; }
  /// The first `n` words (n at most size()).
  constexpr TapeWords first(std::size_t n) const { return TapeWords(bytes_.first(2 * n)); }
  /// The words' bytes in file order.
  constexpr std::span<const std::uint8_t> bytes() const { return bytes_; }

  /// Walks the words in file order.
  class Iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::uint16_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::uint16_t;

    constexpr Iterator() = default;
    constexpr std::uint16_t operator*() const { return makeWord(at_[0], at_[1]); }
    constexpr Iterator& operator++() {
      at_ += 2;
      return *this;
    }
    constexpr Iterator operator++(int) {
      Iterator before = *this;
      at_ += 2;
      return before;
    }
    constexpr bool operator==(const Iterator&) const = default;

   private:
    friend class TapeWords;
    constexpr explicit Iterator(const std::uint8_t* at) : at_(at) {}
    const std::uint8_t* at_ = nullptr;
  };
  constexpr Iterator begin() const { return Iterator(bytes_.data()); }
  constexpr Iterator end() const { return Iterator(bytes_.data() + bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
};

/// One record of a tape image, with its fields as they stand in the file. Its words are a view
/// of the bytes it was read from (readRecord, TapeScanner) and stay valid as long as those.
struct TapeRecord {
  std::uint8_t count = 0;      ///< number of data words, 1 to 255
  std::uint8_t delimiter = 0;  ///< the byte after the count, as read (0 in a sound record)
  std::uint16_t address = 0;   ///< load address of the first data word
  TapeWords words;             ///< the data words in file order, `count` of them when read
  std::uint16_t checksum = 0;  ///< the stored checksum word, as read
};

/// The record whose bytes `bytes` begins with; `bytes` holds at least recordLength(bytes[0]).
inline TapeRecord readRecord(std::span<const std::uint8_t> bytes) {
  std::size_t count = bytes[0];
  std::size_t checksumAt = 4 + 2 * count;  // after count, delimiter, address and the words
  return {bytes[0], bytes[1], makeWord(bytes[2], bytes[3]), TapeWords(bytes.subspan(4, 2 * count)),
          makeWord(bytes[checksumAt], bytes[checksumAt + 1])};
}

/// Writes `record` at `out` as it stands in a tape image and returns the end: count, delimiter,
/// address, its words and checksum, 2 * record.words.size() + 6 bytes. The count written is
/// `record.count`, so a record whose words do not match its count can be made on purpose.
/// The same with `delimiter` written in place of the record's own.
inline std::uint8_t* putRecord(std::uint8_t* out, const TapeRecord& record,
                               std::uint8_t delimiter) {
  std::span<const std::uint8_t> words = record.words.bytes();
  out[0] = record.count;
  out[1] = delimiter;
  out[2] = static_cast<std::uint8_t>(record.address >> 8);
  out[3] = static_cast<std::uint8_t>(record.address & 0xFF);
  if (!words.empty()) std::memcpy(out + 4, words.data(), words.size());
  out += 4 + words.size();
  out[0] = static_cast<std::uint8_t>(record.checksum >> 8);
  out[1] = static_cast<std::uint8_t>(record.checksum & 0xFF);
  return out + 2;
}
inline std::uint8_t* putRecord(std::uint8_t* out, const TapeRecord& record) {
  return putRecord(out, record, record.delimiter);
}

/// How much of a record of `count` words a number of its bytes holds, counted from its count.
struct RecordReach {
  bool delimiter = false;      ///< the delimiter is among them
  bool address = false;        ///< both bytes of the address are
  std::size_t words = 0;       ///< how many whole data words are, at most `count`
  bool checksumBegun = false;  ///< the first byte of the checksum is
  bool whole = false;          ///< every byte of the record is, the checksum's last included
};

/// What the first `bytes` bytes of a record of `count` words hold.
constexpr RecordReach reachOf(std::uint8_t count, std::uint64_t bytes) {
  std::uint64_t checksumAt =
      4 + 2 * std::uint64_t{count};  // after count, delimiter, address, words
  std::uint64_t wordBytes = bytes < 4 ? 0 : (bytes < checksumAt ? bytes : checksumAt) - 4;
  return {bytes >= 2, bytes >= 4, static_cast<std::size_t>(wordBytes / 2), bytes > checksumAt,
          bytes >= checksumAt + 2};
}

/// Adds one word to a running checksum, wrapping at 65536.
constexpr std::uint16_t addToChecksum(std::uint16_t sum, std::uint16_t word) {
  return static_cast<std::uint16_t>(sum + word);
}

/// The checksum a record must carry: its address plus all its data words, modulo 65536.
std::uint16_t computeChecksum(std::uint16_t address, std::span<const std::uint16_t> words);
/// The same sum over words as they stand in the file.
std::uint16_t computeChecksum(std::uint16_t address, TapeWords words);

/// How many zero bytes `bytes` begins with: the leader, gap or trailer before the next record
/// that they hold, found a machine word at a time.
std::size_t leadingZeros(std::span<const std::uint8_t> bytes);

/// `value` (below 262144, which six octal digits hold) as exactly six octal digits, filled
/// with 0 on the left.
std::string formatOctal6(std::uint32_t value);

}  // namespace tapecore
