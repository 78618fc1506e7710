// The sections of a tape image: its records between runs of at least N zero bytes, each to be
// written as a tape image of its own.
//
// Every record goes into a section as the load tools read the image (tapecore/load.h): zeros
// before the first record, behind the last and between records are no records, whatever their
// number, and a run of N or more after a record ends its section where another record follows.
// A section is written as a leader of kFrameZeros zeros, its records byte for byte as read, a
// delimiter that is not 0 and a cut record included, and a trailer of kFrameZeros zeros. The
// gaps inside a section are kept as read up to kLongestGap zeros and cut to it when longer (only
// an N above 4 lets them be), so that tapejoin and tapelist read every section whole. A cut
// record, the last of the file, ends its section with no trailer: the trailer's zeros would be
// read as the rest of the record, and the section would load words that the image does not.
//
// splitTape hands the bytes of each section to a sink, which counts them, shows them or writes
// them; the same walk serves all three, so they agree on every section. fuzz/tapesplit_fuzz.cc
// holds it to a plain split of the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <system_error>

#include "tapecore/byte_reader.h"
#include "tapecore/limits.h"
#include "tapecore/record.h"
#include "tapecore/scanner.h"

namespace tapesplit {

/// Zero bytes after a record that end its section unless --zeros says otherwise: tapejoin's stop.
inline constexpr std::uint64_t kDefaultZeros = tapecore::kJoinEndingZeros;
/// Zero bytes in the leader and in the trailer of each section, as tapejoin writes them.
inline constexpr std::size_t kFrameZeros = tapecore::kLeaderLength;
static_assert(tapecore::kTrailerLength == kFrameZeros);
/// The most zeros written between two records of a section: one below tapejoin's stop, the
/// lowest of the tools' stops.
inline constexpr std::uint64_t kLongestGap = tapecore::kJoinEndingZeros - 1;
static_assert(kLongestGap < tapecore::kListEndingZeros);

/// What a section holds, as the image holds it.
struct Section {
  std::uint64_t number = 0;   ///< from 1, in file order
  std::uint64_t records = 0;  ///< its records, a cut one included
  std::uint64_t words = 0;    ///< their data words; those a cut record holds whole
  std::uint64_t first = 0;    ///< the offset of its first record's count
  std::uint64_t last = 0;     ///< the offset of its last record's last byte in the image
  bool cutOff = false;        ///< its last record is cut off by the end of the image
};

/// Damage a section holds.
enum class DamageKind { checksum, cutOff, delimiter };

struct Damage {
  DamageKind kind = DamageKind::checksum;
  std::uint64_t record = 0;  ///< the record's number in the image, from 1
  std::uint64_t offset = 0;  ///< where the record starts in the image
  tapecore::TapeRecord fields;
  std::uint16_t computed = 0;  ///< checksum: what the address and the words sum to
  std::size_t wordsHeld = 0;   ///< cutOff: how many of its words the image holds whole
};

/// Walks the image the reader is open on and hands each section to `sink`, which has
///   std::error_code begin(const Section&)  — a section starts (number and first set);
///   std::error_code put(std::span<const std::uint8_t>)  — its next bytes, leader to trailer;
///   std::error_code end(const Section&)  — it is complete;
///   void damage(const Section&, const Damage&)  — a record in it is damaged;
/// and returns the first failure, of the reader or the sink. A sink whose kReadsRecords is false
/// only counts sections: its sections' records, words and last offset are not kept, and no
/// damage is looked for, so that records at hand are passed over without a look at their words.
template <typename Sink>
std::error_code splitTape(tapecore::TapeByteReader& reader, std::uint64_t zeros, Sink& sink);

// What follows is the walk itself.

namespace detail {

inline constexpr std::uint8_t kZeros[kFrameZeros] = {};

template <typename Sink>
void lookForDamage(const Section& section, const tapecore::TapePart& part, std::uint64_t number,
                   std::size_t wordsHeld, Sink& sink) {
  const tapecore::TapeRecord& record = part.record;
  Damage damage{DamageKind::delimiter, number, part.offset, record, 0, wordsHeld};
  bool cut = part.kind == tapecore::TapePartKind::cutRecord;
  if (record.delimiter != 0 && tapecore::reachOf(record.count, part.length).delimiter)
    sink.damage(section, damage);
  if (cut) {
    damage.kind = DamageKind::cutOff;
    sink.damage(section, damage);
    return;
  }
  damage.computed = tapecore::computeChecksum(record.address, record.words);
  if (damage.computed == record.checksum) return;
  damage.kind = DamageKind::checksum;
  sink.damage(section, damage);
}

// The records at hand that follow one another with delimiter 0 in an open section, taken in one
// piece: only their counts are read, and their words only to find damage.
template <typename Sink>
std::error_code takeRecordsAtHand(tapecore::TapeScanner& scanner, Section& section,
                                  std::uint64_t& records, std::uint64_t& gap, Sink& sink) {
  std::uint64_t offset = scanner.offset();
  std::span<const std::uint8_t> run = scanner.recordsAtHand(0);
  if (run.empty()) return {};
  if (gap > 0)
    if (auto error =
            sink.put({kZeros, static_cast<std::size_t>(gap < kLongestGap ? gap : kLongestGap)}))
      return error;
  gap = 0;
  if constexpr (Sink::kReadsRecords) {
    section.last = offset + run.size() - 1;
    section.cutOff = false;
    for (std::size_t at = 0; at < run.size();) {
      tapecore::TapeRecord record = tapecore::readRecord(run.subspan(at));
      ++records;
      ++section.records;
      section.words += record.count;
      std::uint16_t sum = tapecore::computeChecksum(record.address, record.words);
      if (sum != record.checksum)
        sink.damage(section, {DamageKind::checksum, records, offset + at, record, sum, 0});
      at += tapecore::recordLength(record.count);
    }
  }
  return sink.put(run);
}

}  // namespace detail

template <typename Sink>
std::error_code splitTape(tapecore::TapeByteReader& reader, std::uint64_t zeros, Sink& sink) {
  tapecore::TapeScanner scanner(reader);
  Section section;
  bool open = false;
  std::uint64_t gap = 0, records = 0;
  for (tapecore::TapePart part;;) {
    if (open && gap < zeros)
      if (auto error = detail::takeRecordsAtHand(scanner, section, records, gap, sink))
        return error;
    if (auto error = scanner.next(part)) return error;
    if (part.kind == tapecore::TapePartKind::zeros) {
      gap += part.length;
      continue;
    }
    if (open && (part.kind == tapecore::TapePartKind::end || gap >= zeros)) {
      open = false;
      if (!section.cutOff)
        if (auto error = sink.put(detail::kZeros)) return error;
      if (auto error = sink.end(section)) return error;
    }
    if (part.kind == tapecore::TapePartKind::end) return {};
    if (!open) {
      section = Section{section.number + 1, 0, 0, part.offset, 0, false};
      open = true;
      if (auto error = sink.begin(section)) return error;
      if (auto error = sink.put(detail::kZeros)) return error;
    } else if (gap > 0) {
      if (auto error = sink.put(
              {detail::kZeros, static_cast<std::size_t>(gap < kLongestGap ? gap : kLongestGap)}))
        return error;
    }
    gap = 0;
    std::size_t held = tapecore::reachOf(part.record.count, part.length).words;
    ++records;
    ++section.records;
    section.words += held;
    section.last = part.offset + part.length - 1;
    section.cutOff = part.kind == tapecore::TapePartKind::cutRecord;
    if constexpr (Sink::kReadsRecords) detail::lookForDamage(section, part, records, held, sink);
    if (auto error = sink.put(part.bytes.first(part.length))) return error;
  }
}

}  // namespace tapesplit
