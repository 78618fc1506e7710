#include "tapelist/scan.h"

#include <cstring>

#include "tapecore/limits.h"
#include "tapecore/octal.h"
#include "tapecore/record.h"
#include "tapecore/scanner.h"

namespace tapelist {
namespace {

using tapecore::OutputFile;
using tapecore::TapePart;
using tapecore::TapePartKind;
using tapecore::TapeRecord;

constexpr std::uint8_t kFirstPrintable = 32;
constexpr std::size_t kMaxWordLine = 20;
// Zeros in a row after a record that end the tape; fewer are a gap.
constexpr std::uint64_t kTrailerZeros = tapecore::kListEndingZeros;

// Builds one word line at `at` and returns its end: address and word in octal, then the word's
// bytes where they are printable, then CR LF. Both bytes are stored and the end moves past each
// only if it is printable, which keeps random data from upsetting branch prediction.
std::uint8_t* buildWordLine(std::uint8_t* at, std::uint32_t wordAddress, std::uint8_t high,
                            std::uint8_t low) {
  at = tapecore::putOctalColumn(tapecore::putOctalColumn(at, wordAddress), high, low);
  *at = high;
  at += high >= kFirstPrintable;
  *at = low;
  at += low >= kFirstPrintable;
  std::memcpy(at, "\r\n", 2);
  return at + 2;
}

// Lists the first `words` words of `record`, unless there is no listing, and returns the
// record's running checksum over them. Each word stands beside its own address, which runs on
// past 177777 unreduced.
std::uint16_t listWords(OutputFile* listing, const TapeRecord& record, std::size_t words) {
  // A copy of the view, which the bytes written cannot alias, so that the loops are widened.
  tapecore::TapeWords taken = record.words.first(words);
  std::uint16_t sum = record.address;
  for (std::uint16_t word : taken)
    sum = tapecore::addToChecksum(sum, word);
  if (listing == nullptr) return sum;
  std::uint8_t* at = listing->reserve(words * kMaxWordLine);
  for (std::size_t i = 0; i < taken.size(); ++i)
    at = buildWordLine(at, record.address + static_cast<std::uint32_t>(i), taken.high(i),
                       taken.low(i));
  listing->commit(at);
  return sum;
}

// A record as the scan takes it: its address and words only where their bytes came before the
// end of the file showed, its checksum compared once the checksum's first byte did. True when
// the end showed inside it.
bool scanRecord(OutputFile* listing, const TapePart& part, std::uint64_t number,
                const ScanNotes& notes) {
  const TapeRecord& record = part.record;
  tapecore::RecordReach taken = tapecore::reachOf(record.count, part.beforeEnd);
  if (taken.address) {
    std::uint16_t sum = listWords(listing, record, taken.words);
    if (taken.checksumBegun && record.checksum != sum)
      notes({.kind = ScanNote::checksumError,
             .stored = record.checksum,
             .computed = sum,
             .record = number,
             .offset = part.offset,
             .address = record.address});
  }
  return !taken.whole;
}

// The trailer ends the scan. The rest of a file with an end (a regular file, a pipe) is read
// through all the same, so that data the scan does not list is noted rather than silently passed
// over, and a pipe gives the verdict its file gives; a device may never end and is left alone.
std::error_code endAtTrailer(tapecore::TapeScanner& scanner, const tapecore::TapeByteReader& tape,
                             std::uint64_t at, const ScanNotes& notes) {
  notes({ScanNote::trailer, 0, 0, at});
  if (!tape.hasAnEnd()) return {};
  TapePart part;
  if (auto error = tapecore::nextAfterZeros(scanner, part)) return error;
  if (part.kind != TapePartKind::end) notes({ScanNote::dataAfterTrailer, 0, 0, at});
  return {};
}

std::error_code listingError(const OutputFile* listing) {
  return listing != nullptr ? listing->error() : std::error_code{};
}

}  // namespace

void writeWordLine(OutputFile& listing, std::uint32_t wordAddress, std::uint8_t high,
                   std::uint8_t low) {
  listing.commit(buildWordLine(listing.reserve(kMaxWordLine), wordAddress, high, low));
}

// Before the first record any number of zeros is leader; after it a run of kTrailerZeros bytes of
// the file is the trailer, also where the file's last byte is its fifth zero and the end shows
// with it, whatever the file's length. A shorter run into the end of the file, the end showing
// inside a record, or the end where a record could begin are an unexpected end.
std::error_code scanTape(tapecore::TapeByteReader& tape, OutputFile* listing,
                         const ScanNotes& notes) {
  tapecore::TapeScanner scanner(tape);
  bool leader = true;
  std::uint64_t records = 0;
  for (TapePart part;;) {
    if (auto error = scanner.next(part, leader ? tapecore::kNoZeroLimit : kTrailerZeros))
      return error;
    bool afterRecord = !leader;
    leader = false;
    if (part.kind == TapePartKind::zeros && afterRecord && part.length >= kTrailerZeros)
      return endAtTrailer(scanner, tape, part.offset, notes);
    bool endShowed = part.kind == TapePartKind::zeros ? part.toEnd
                     : part.kind == TapePartKind::end ? true
                                                      : scanRecord(listing, part, ++records, notes);
    if (auto error = listingError(listing)) return error;
    if (endShowed) {
      notes({.kind = ScanNote::unexpectedEnd, .offset = part.offset});
      return {};
    }
  }
}

}  // namespace tapelist
