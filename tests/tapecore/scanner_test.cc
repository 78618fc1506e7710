#include "tapecore/scanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace tapecore {
// Shown by GoogleTest when two parts differ.
void PrintTo(TapePartKind kind, std::ostream* out) {
  const char* names[] = {"zeros", "record", "cutRecord", "end"};
  *out << names[static_cast<int>(kind)];
}
}  // namespace tapecore

namespace {

using tapecore::kNoZeroLimit;
using tapecore::TapeByteReader;
using tapecore::TapePart;
using tapecore::TapePartKind;
using tapecore::TapeScanner;
using namespace testing_support;

// A part as a test compares it: the record's words copied out of the scanner's bytes.
struct Seen {
  TapePartKind kind;
  std::uint64_t offset, length, beforeEnd;
  bool toEnd = false;
  int count = 0, delimiter = 0, address = 0;
  std::vector<std::uint16_t> words = {};
  int checksum = 0;
  std::string bytes = {};  // all of the record's bytes, as the scanner hands them out
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& s, std::ostream* out) {
  tapecore::PrintTo(s.kind, out);
  *out << " at " << s.offset << " length " << s.length << " beforeEnd " << s.beforeEnd
       << (s.toEnd ? " toEnd" : "");
  if (s.kind == TapePartKind::record || s.kind == TapePartKind::cutRecord) {
    *out << " count " << s.count << " delimiter " << s.delimiter << " address " << s.address
         << " words";
    for (auto word : s.words)
      *out << " " << word;
    *out << " checksum " << s.checksum;
  }
}

Seen seen(const TapePart& part) {
  Seen s{part.kind, part.offset, part.length, part.beforeEnd, part.toEnd};
  if (part.kind == TapePartKind::record || part.kind == TapePartKind::cutRecord) {
    s.count = part.record.count;
    s.delimiter = part.record.delimiter;
    s.address = part.record.address;
    s.words.assign(part.record.words.begin(), part.record.words.end());
    s.checksum = part.record.checksum;
    s.bytes.assign(part.bytes.begin(), part.bytes.end());
  }
  return s;
}

// Every part up to and with the end, each run of zeros at most `limit` long. Where the scanner
// says that the next part is a record at hand, the bytes of the part before stay in place.
std::vector<Seen> scanReader(TapeByteReader& reader, std::uint64_t limit) {
  TapeScanner scanner(reader);
  std::vector<Seen> parts;
  TapePart part;
  do {
    bool atHand = scanner.nextIsAtHand();
    std::span<const std::uint8_t> before = part.bytes;
    std::uint64_t nextStarts = scanner.offset();
    EXPECT_FALSE(scanner.next(part, limit));
    EXPECT_EQ(part.offset, nextStarts) << "offset() is where the next part starts";
    if (atHand) {
      EXPECT_EQ(part.kind, TapePartKind::record);
      if (!parts.empty()) {
        EXPECT_EQ(std::string(before.begin(), before.end()), parts.back().bytes);
      }
    }
    parts.push_back(seen(part));
  } while (part.kind != TapePartKind::end && parts.size() < 100000);
  EXPECT_EQ(scanner.offset(), parts.back().offset);
  scanner.next(part, limit);
  EXPECT_EQ(part.kind, TapePartKind::end) << "the end stays the end";
  return parts;
}

std::vector<Seen> scanFile(const std::string& contents, std::uint64_t limit = kNoZeroLimit) {
  TempDir dir;
  dir.write("t.abs", contents);
  TapeByteReader reader;
  EXPECT_FALSE(reader.open(dir / "t.abs"));
  return scanReader(reader, limit);
}

// The parts by their definition, byte by byte on the plain bytes, with no reader: bytes beyond
// the file read as 0, and the reader's end shows with the first byte at or past the file's length
// rounded down to even.
std::vector<Seen> partsByDefinition(const std::string& file, std::uint64_t limit = kNoZeroLimit) {
  std::uint64_t size = file.size(), shows = size & ~std::uint64_t{1}, at = 0;
  auto byte = [&](std::uint64_t i) { return i < size ? static_cast<std::uint8_t>(file[i]) : 0; };
  auto before = [&](std::uint64_t from, std::uint64_t n) {
    return std::min(n, shows > from ? shows - from : 0);
  };
  std::vector<Seen> parts;
  while (at < size) {
    std::uint64_t start = at;
    if (byte(at) == 0) {
      while (at < size && byte(at) == 0 && at - start < limit)
        ++at;
      std::uint64_t n = at - start;
      parts.push_back({TapePartKind::zeros, start, n, before(start, n),
                       at == size && (n < limit || size % 2 == 1)});
      continue;
    }
    Seen r{TapePartKind::record, start, 0, 0};
    r.count = byte(at);
    std::uint64_t length = tapecore::recordLength(byte(at));
    r.length = std::min(length, size - start);
    r.beforeEnd = before(start, r.length);
    r.kind = r.length == length ? TapePartKind::record : TapePartKind::cutRecord;
    r.delimiter = byte(at + 1);
    r.address = tapecore::makeWord(byte(at + 2), byte(at + 3));
    for (int i = 0; i < r.count; ++i)
      r.words.push_back(tapecore::makeWord(byte(at + 4 + 2 * i), byte(at + 5 + 2 * i)));
    r.checksum = tapecore::makeWord(byte(at + length - 2), byte(at + length - 1));
    for (std::uint64_t i = at; i < at + length; ++i)
      r.bytes.push_back(static_cast<char>(byte(i)));
    parts.push_back(r);
    at += r.length;
  }
  parts.push_back({TapePartKind::end, size, 0, 0});
  return parts;
}

// The parts without the records' bytes, for comparing with parts written out by hand.
std::vector<Seen> fields(std::vector<Seen> parts) {
  for (Seen& part : parts)
    part.bytes.clear();
  return parts;
}

// Hand-written parts are what the scanner and the definition give; the two agree on the
// records' bytes as well.
void expectParts(const std::string& file, std::uint64_t limit, const std::vector<Seen>& expected,
                 const std::string& what = "") {
  std::vector<Seen> scanned = scanFile(file, limit);
  EXPECT_EQ(fields(scanned), expected) << what;
  EXPECT_EQ(fields(partsByDefinition(file, limit)), expected) << what;
  EXPECT_EQ(scanned, partsByDefinition(file, limit)) << what;
}

// The worked example between a leader and a trailer, field by field, and the parts it gives.
TEST(TapeScanner, TellsThePartsOfATapeInOrder) {
  std::string tape = bytes({
      0,    0,    0,     // leader: 3 zeros
      3,                 // count: 3 words
      0,                 // delimiter
      0x02, 0x00,        // address 001000
      0x00, 0x01,        // word 1
      0x00, 0x02,        // word 2
      0x00, 0x03,        // word 3
      0x02, 0x06,        // checksum 001006
      0,    0,           // gap: 2 zeros
      1,                 // count: 1 word
      7,                 // delimiter 7, as read
      0xFF, 0xFF,        // address 177777
      0x12, 0x34,        // word
      0x00, 0x00,        // checksum 0 (wrong, as read)
      0,    0,    0, 0,  // trailer: 4 zeros
  });
  std::vector<Seen> expected = {
      {TapePartKind::zeros, 0, 3, 3},
      {TapePartKind::record, 3, 12, 12, false, 3, 0, 01000, {1, 2, 3}, 01006},
      {TapePartKind::zeros, 15, 2, 2},
      {TapePartKind::record, 17, 8, 8, false, 1, 7, 0177777, {0x1234}, 0},
      // The file's length is odd, so its last byte already comes with the reader's end.
      {TapePartKind::zeros, 25, 4, 3, true},
      {TapePartKind::end, 29, 0, 0},
  };
  expectParts(tape, kNoZeroLimit, expected);
  EXPECT_EQ(scanFile(tape)[1].bytes, exampleRecord());
}

// Where the file ends inside a record, or right after one, and how far the reader's end is off.
TEST(TapeScanner, TheEndOfTheFileCutsARecordOrShowsInIt) {
  struct Case {
    const char* what;
    std::string file;
    std::vector<Seen> parts;
  };
  const Case cases[] = {
      {"empty", "", {{TapePartKind::end, 0, 0, 0}}},
      {"zeros only, even",
       zeros(4),
       {{TapePartKind::zeros, 0, 4, 4, true}, {TapePartKind::end, 4, 0, 0}}},
      {"a count alone",
       bytes({0, 2}),
       {{TapePartKind::zeros, 0, 1, 1},
        {TapePartKind::cutRecord, 1, 1, 1, false, 2, 0, 0, {0, 0}, 0},
        {TapePartKind::end, 2, 0, 0}}},
      {"cut inside the second word: missing bytes read as 0",
       bytes({2, 0, 1, 2, 3, 4, 5}),
       {{TapePartKind::cutRecord, 0, 7, 6, false, 2, 0, 0x0102, {0x0304, 0x0500}, 0},
        {TapePartKind::end, 7, 0, 0}}},
      {"whole, the last checksum byte with the end",
       bytes({0, 1, 0, 0, 1, 0, 2, 0, 3}),
       {{TapePartKind::zeros, 0, 1, 1},
        {TapePartKind::record, 1, 8, 7, false, 1, 0, 1, {2}, 3},
        {TapePartKind::end, 9, 0, 0}}},
      {"whole and even: the end follows",
       bytes({1, 0, 0, 1, 0, 2, 0, 3}),
       {{TapePartKind::record, 0, 8, 8, false, 1, 0, 1, {2}, 3}, {TapePartKind::end, 8, 0, 0}}},
  };
  for (const Case& c : cases)
    expectParts(c.file, kNoZeroLimit, c.parts, c.what);
}

// A limit hands out a long run in pieces; the piece that the end of the file comes in says so.
TEST(TapeScanner, AZeroLimitStopsARunAndTheNextPartGoesOn) {
  std::string tape = exampleRecord() + zeros(12) + exampleRecord() + zeros(7);
  std::vector<Seen> expected = {
      {TapePartKind::record, 0, 12, 12, false, 3, 0, 01000, {1, 2, 3}, 01006},
      {TapePartKind::zeros, 12, 5, 5},
      {TapePartKind::zeros, 17, 5, 5},
      {TapePartKind::zeros, 22, 2, 2},
      {TapePartKind::record, 24, 12, 12, false, 3, 0, 01000, {1, 2, 3}, 01006},
      {TapePartKind::zeros, 36, 5, 5},
      {TapePartKind::zeros, 41, 2, 1, true},  // odd: the last zero comes with the end
      {TapePartKind::end, 43, 0, 0},
  };
  expectParts(tape, 5, expected);
}

// A small tape of every part cut at every length, through every limit the programs use.
TEST(TapeScanner, EveryCutOfATapeGivesThePartsBeforeIt) {
  std::string tape = zeros(3) + exampleRecord() + zeros(2) + record(0177777, {0x4142}, -1, 5) +
                     zeros(6) + record(7, {}, 9) + zeros(1);
  for (std::uint64_t limit : {kNoZeroLimit, std::uint64_t{5}, std::uint64_t{4}, std::uint64_t{1}}) {
    for (std::size_t cut = 0; cut <= tape.size(); ++cut) {
      std::string file = tape.substr(0, cut);
      ASSERT_EQ(scanFile(file, limit), partsByDefinition(file, limit))
          << "cut at " << cut << ", limit " << limit;
    }
  }
}

// Thousands of records of every length at odd and even offsets, gaps of up to six zeros and, if
// `longGaps`, now and then longer than the reader's buffer, so that records and runs cross every
// refill.
std::string largeTape(unsigned seed, bool longGaps) {
  std::mt19937 random(seed);
  std::string tape;
  while (tape.size() < 300000) {
    std::vector<std::uint16_t> words(random() % 3 == 0 ? random() % 255 + 1 : random() % 27 + 1);
    for (auto& word : words)
      word = static_cast<std::uint16_t>(random());
    tape += record(static_cast<std::uint16_t>(random()), words, random() % 2 ? -1 : 0,
                   static_cast<std::uint8_t>(random() % 8 == 0 ? random() : 0));
    std::size_t gap = longGaps && random() % 50 == 0 ? random() % 150000 : random() % 7;
    tape += zeros(gap);
  }
  return tape;
}

// The bulk path (bytes at hand) and the byte path (nextByte) give the same parts: shifting the
// tape by a leader of 0 to 63 bytes cuts every part at the end of the bytes at hand, and a pipe
// that delivers the tape in small odd chunks has next to nothing at hand.
TEST(TapeScanner, BulkAndByteReadingGiveTheSameParts) {
  for (std::uint64_t limit : {kNoZeroLimit, std::uint64_t{5}}) {
    std::string tape = largeTape(7, limit == kNoZeroLimit);
    for (std::size_t leader = 0; leader < 64; ++leader) {
      std::string file = zeros(leader) + tape + (leader % 2 ? zeros(20) : bytes({9}));
      ASSERT_EQ(scanFile(file, limit), partsByDefinition(file, limit))
          << "leader " << leader << ", limit " << limit;
    }
  }
  std::string piped =
      largeTape(8, false).substr(0, 60000) + bytes({3, 0, 1});  // ends in a cut record
  for (std::size_t chunk : {1, 3, 7, 4097}) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::thread writer([&] {
      int fd = ::open((dir / "fifo").c_str(), O_WRONLY);
      for (std::size_t at = 0; at < piped.size(); at += chunk) {
        std::size_t n = std::min(chunk, piped.size() - at);
        ASSERT_EQ(::write(fd, piped.data() + at, n), static_cast<ssize_t>(n));
      }
      ::close(fd);
    });
    TapeByteReader reader;
    ASSERT_FALSE(reader.open(dir / "fifo"));
    std::vector<Seen> parts = scanReader(reader, 4);
    writer.join();
    ASSERT_EQ(parts, partsByDefinition(piped, 4)) << "chunks of " << chunk;
  }
}

// Records at hand taken many at a time are the records that next() would hand out one by one:
// every one with the delimiter asked for and nothing else, up to where the bytes at hand end or
// another part comes; the parts next() hands out after them are the ones that follow. Leaders of
// 0 to 63 bytes put the records against every end of the bytes at hand.
TEST(TapeScanner, RecordsAtHandAreTheRecordsNextWouldGive) {
  std::string tape = largeTape(9, false);
  for (std::uint8_t delimiter : {0, 5}) {
    for (std::size_t leader = 0; leader < 64; ++leader) {
      std::string file = zeros(leader) + tape + bytes({delimiter == 0 ? 4 : 3, delimiter, 1});
      std::vector<Seen> expected = partsByDefinition(file);
      TempDir dir;
      dir.write("t.abs", file);
      TapeByteReader reader;
      ASSERT_FALSE(reader.open(dir / "t.abs"));
      TapeScanner scanner(reader);
      std::size_t at = 0, runs = 0;
      TapePart part;
      do {
        std::span<const std::uint8_t> run = scanner.recordsAtHand(delimiter);
        std::string taken(run.begin(), run.end());
        runs += !taken.empty();
        while (!taken.empty()) {
          ASSERT_LT(at, expected.size());
          const Seen& record = expected[at++];
          ASSERT_EQ(record.kind, TapePartKind::record) << "at byte " << record.offset;
          ASSERT_EQ(record.delimiter, delimiter) << "at byte " << record.offset;
          ASSERT_EQ(taken.substr(0, record.bytes.size()), record.bytes);
          taken.erase(0, record.bytes.size());
        }
        if (!run.empty()) {
          ASSERT_EQ(scanner.offset(), expected[at].offset);
        }
        bool atHand = scanner.nextIsAtHand();
        ASSERT_FALSE(scanner.next(part));
        if (atHand) {
          EXPECT_NE(part.record.delimiter, delimiter) << "at byte " << part.offset;
        }
        ASSERT_EQ(seen(part), expected[at]) << "leader " << int(leader);
        ++at;
      } while (part.kind != TapePartKind::end);
      EXPECT_EQ(at, expected.size());
      if (delimiter == 0) {
        EXPECT_GT(runs, 0u) << "leader " << int(leader);
      }
    }
  }
}

// The holes of a sparse file are skipped unread and give the same parts as the zeros read one
// by one: holes at the start, between records, from an odd offset, up to an end of either
// parity, and runs cut by limits that end inside a hole.
TEST(TapeScanner, TheHolesOfASparseFileAreZerosLikeAnyOther) {
  constexpr std::uint64_t kHole = 1 << 20;
  std::string tape = largeTape(3, false);
  struct Layout {
    std::uint64_t size;
    std::vector<FilePiece> pieces;
  };
  std::vector<Layout> layouts = {
      {kHole + tape.size(), {{kHole, tape}}},
      {tape.size() + 2 * kHole + 3, {{0, tape}}},
      {3 * kHole, {{0, tape}, {kHole + 7, tape}}},
      {2 * kHole + 1 + tape.size(),
       {{100, bytes({2, 0, 1, 2, 3, 4, 5, 6, 7})}, {2 * kHole + 1, tape}}},
  };
  for (std::size_t i = 0; i < layouts.size(); ++i) {
    TempDir dir;
    if (!writeSparseFile(dir / "t.abs", layouts[i].size, layouts[i].pieces))
      GTEST_SKIP() << "the file system of " << dir.path() << " keeps no holes";
    std::string file = dir.read("t.abs");
    for (std::uint64_t limit : {kNoZeroLimit, std::uint64_t{10000}, kHole + 1}) {
      TapeByteReader reader;
      ASSERT_FALSE(reader.open(dir / "t.abs"));
      ASSERT_EQ(scanReader(reader, limit), partsByDefinition(file, limit))
          << "layout " << i << ", limit " << limit;
    }
  }
}

TEST(TapeScanner, AFailedReadIsReturnedAgain) {
  TapeByteReader reader;
  ASSERT_FALSE(reader.open("/proc/self/mem"));
  TapeScanner scanner(reader);
  TapePart part;
  std::error_code first = scanner.next(part);
  EXPECT_TRUE(first);
  EXPECT_EQ(scanner.next(part), first);
}

}  // namespace
