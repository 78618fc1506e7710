// The record scan on tape images built byte by byte: what it lists and what it reports.
#include "tapelist/scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;
using tapelist::ScanNote;

// `error` holds the first failure of the listing pass, whether of the scan or of closing the file.
// `listing` stays empty when the caller named its own listing path.
struct Scanned {
  std::string listing;
  std::vector<std::string> notes;  // "checksum S C", "end", "trailer at N", "data after N"
  std::error_code error;
};

// Checksums are given stored first, then computed. For data after the trailer, `at` is where the
// trailer begins and not where the data lies: one byte behind 200000 zeros is still "data after
// 8".
std::string describe(const ScanNote& note) {
  switch (note.kind) {
    case ScanNote::checksumError:
      return "checksum " + std::to_string(note.stored) + " " + std::to_string(note.computed);
    case ScanNote::unexpectedEnd:
      return "end";
    case ScanNote::trailer:
      return "trailer at " + std::to_string(note.at);
    case ScanNote::dataAfterTrailer:
      return "data after " + std::to_string(note.at);
  }
  return "";
}

// The scan of `tape` into a listing, and once more as a check, which lists nothing and must
// note the same.
Scanned scanBytes(const std::string& tape, const std::string& listingPath = "") {
  TempDir dir;
  dir.write("t.abs", tape);
  tapecore::TapeByteReader reader;
  tapecore::OutputFile listing;
  // `open` returns an error code, which is false when there is no error.
  EXPECT_FALSE(reader.open(dir / "t.abs"));
  EXPECT_FALSE(listing.open(listingPath.empty() ? dir / "t.lst" : listingPath));
  Scanned result;
  // The callback runs during the scan, so the notes are kept in the order in which the scan meets
  // things on the tape.
  result.error = tapelist::scanTape(
      reader, &listing, [&](const ScanNote& note) { result.notes.push_back(describe(note)); });
  // A write error may show only when the listing is closed, so that result counts too. After a
  // failed scan the close is skipped, which keeps the scan's own error.
  if (!result.error) result.error = listing.close();
  // Read after the close, when all the lines have reached the file. A path given by the caller,
  // such as /dev/full, is not read back.
  if (listingPath.empty()) result.listing = dir.read("t.lst");
  if (result.error) return result;
  // The first scan has used up the reader; opening the file again puts it back at the start for
  // the check.
  EXPECT_FALSE(reader.open(dir / "t.abs"));
  std::vector<std::string> checked;
  EXPECT_FALSE(tapelist::scanTape(
      reader, nullptr, [&](const ScanNote& note) { checked.push_back(describe(note)); }));
  EXPECT_EQ(checked, result.notes) << "a check notes what a listing does";
  return result;
}

using Notes = std::vector<std::string>;

// A line is the address and the word in six octal digits, two blanks after each, then the word's
// printable bytes. These words have none, as their bytes are all below 32.
const std::string kExampleLines =
    "001000  000001  \r\n"
    "001001  000002  \r\n"
    "001002  000003  \r\n";

struct ScanCase {
  const char* what;
  std::string tape;
  std::string listing;
  Notes notes;
};

TEST(ScanTape, ListsWordsAndReportsWhatItMeets) {
  // This record takes 12 bytes: 4 before the words, 6 for the three words and 2 for the checksum,
  // high byte first. The sum is 512 + 1 + 2 + 3 = 518, or 0x0206, so a last byte of 0x07 stores
  // 519.
  const std::string ex = exampleRecord();
  std::string bad = ex;
  bad.back() = 0x07;
  // Octal literals: address 64, word 10. With one word the record is 8 bytes long, which is why a
  // trailer right behind it is at 8.
  const std::string one = record(0100, {012});
  const std::string oneLine = "000100  000012  \r\n";
  // Positions count from the start of the file, leader included: 9 zeros and 12 record bytes put
  // the first trailer at 21. Several rows come in pairs that differ by one leading zero, because
  // the parity of the file length matters: a tape cut after its second word lists that word when
  // the length is 8, but not when it is 9.
  const ScanCase cases[] = {
      {"leader, record, trailer", zeros(9) + ex + zeros(20), kExampleLines, {"trailer at 21"}},
      {"no trailer", ex, kExampleLines, {"end"}},
      {"wrong checksum",
       ex.substr(0, 10) + bytes({0x02, 0x07}) + zeros(20),
       kExampleLines,
       {"checksum 519 518", "trailer at 12"}},
      {"empty file", "", "", {"end"}},
      {"zeros only", zeros(1000), "", {"end"}},
      {"cut after a high byte, odd length", ex.substr(0, 7), "001000  000001  \r\n", {"end"}},
      {"cut after a high byte, even length",
       zeros(1) + ex.substr(0, 7),
       "001000  000001  \r\n",
       {"end"}},
      {"cut after a word, even length",
       ex.substr(0, 8),
       "001000  000001  \r\n001001  000002  \r\n",
       {"end"}},
      {"cut after a word, odd length", zeros(1) + ex.substr(0, 8), "001000  000001  \r\n", {"end"}},
      {"cut in the address", ex.substr(0, 3), "", {"end"}},
      {"odd length, no trailer: the last checksum still counts",
       zeros(1) + bad,
       kExampleLines,
       {"checksum 519 518", "end"}},
      {"gap of four", one + zeros(4) + ex + zeros(20), oneLine + kExampleLines, {"trailer at 24"}},
      {"gap of five is the trailer, and the record after it is noted",
       one + zeros(5) + ex + zeros(20),
       oneLine,
       {"trailer at 8", "data after 8"}},
      {"a count right after the fifth zero is data after the trailer",
       one + zeros(5) + bytes({1}),
       oneLine,
       {"trailer at 8", "data after 8"}},
      {"one byte far behind the trailer is noted",
       one + zeros(200000) + bytes({7}),
       oneLine,
       {"trailer at 8", "data after 8"}},
      // Five zeros end the tape wherever the file ends: in an even file the sixth byte taken lies
      // beyond the end, in an odd one the end shows with the fifth zero. Four never do.
      {"trailer of five ending an even file", zeros(1) + one + zeros(5), oneLine, {"trailer at 9"}},
      {"trailer of five ending an odd file", one + zeros(5), oneLine, {"trailer at 8"}},
      {"six zeros ending an even file", one + zeros(6), oneLine, {"trailer at 8"}},
      {"six zeros ending an odd file", zeros(1) + one + zeros(6), oneLine, {"trailer at 9"}},
      {"four zeros ending an even file", one + zeros(4), oneLine, {"end"}},
      {"four zeros ending an odd file", zeros(1) + one + zeros(4), oneLine, {"end"}},
      {"a count byte is never 0",
       zeros(3) + one + zeros(2) + one + zeros(20),
       oneLine + oneLine,
       {"trailer at 21"}},
  };
  for (const ScanCase& c : cases) {
    Scanned result = scanBytes(c.tape);
    EXPECT_FALSE(result.error) << c.what;
    EXPECT_EQ(result.listing, c.listing) << c.what;
    EXPECT_EQ(result.notes, c.notes) << c.what;
  }
}

// The listed address goes on to 200000, so it needs more than 16 bits. The checksum keeps only 16:
// 65535 + 6 = 65541, less 65536, is 5.
TEST(ScanTape, AddressesRunPast177777UnreducedWhileTheChecksumWraps) {
  Scanned result = scanBytes(record(0177777, {1, 2, 3}) + zeros(20));
  EXPECT_EQ(result.listing, "177777  000001  \r\n200000  000002  \r\n200001  000003  \r\n");
  EXPECT_EQ(result.notes, Notes{"trailer at 12"});
  EXPECT_EQ(tapecore::computeChecksum(0177777, std::vector<std::uint16_t>{1, 2, 3}), 5);
}

TEST(ScanTape, PrintableBytesFollowTheWord) {
  // Each pair is the high and the low byte of one word. Bytes below 32 are left out with nothing
  // in their place, so {0, 65} gives "A"; 127 and above are written as they are.
  const std::pair<std::vector<int>, std::string> cases[] = {
      {{65, 66}, "AB"},      {{0, 65}, "A"},           {{65, 10}, "A"}, {{31, 32}, " "},
      {{127, 126}, "\x7f~"}, {{200, 255}, "\xc8\xff"}, {{1, 2}, ""},
  };
  for (const auto& [pair, chars] : cases) {
    // {65, 66} becomes 0x4142, listed as 040502.
    auto word = static_cast<std::uint16_t>(pair[0] << 8 | pair[1]);
    Scanned result = scanBytes(record(01000, {word}) + zeros(20));
    char octal[8];
    std::snprintf(octal, sizeof octal, "%06o", unsigned(word));
    EXPECT_EQ(result.listing, "001000  " + std::string(octal) + "  " + chars + "\r\n");
  }
}

TEST(ScanTape, CountOf255Gives255Lines) {
  std::vector<std::uint16_t> words(255);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::uint16_t>(i);
  Scanned result = scanBytes(record(0, words) + zeros(20));
  EXPECT_EQ(std::count(result.listing.begin(), result.listing.end(), '\n'), 255);
  // The last line has 19 characters: 6 + 2 + 6 + 2, one printable byte, and the line end.
  EXPECT_EQ(result.listing.substr(result.listing.size() - 19),
            "000376  000376  \xfe\r\n");  // 254 is printable
  EXPECT_EQ(result.notes, Notes{"trailer at 516"});
}

// Thousands of records at odd and even offsets, with gaps of up to four zeros and some wrong
// checksums, so that records cross every buffer refill; the expected listing is made with printf.
// Shifting the tape by a leader of 0 to 63 bytes cuts records and gaps at the end of the bytes at
// hand at every place, where the scan takes them byte by byte.
TEST(ScanTape, AgreesWithPrintfOnALargeTape) {
  // The fixed seed gives the same tape in every run, so a failure can be repeated.
  std::mt19937 random(11);
  std::string tape, expected;
  Notes expectedNotes;
  char line[32];
  std::size_t lastRecordEnd = 0;  // where the trailer begins, with the last gap
  while (tape.size() < 200000) {
    // From 1 to 60 words, never none.
    std::vector<std::uint16_t> words(random() % 60 + 1);
    for (auto& word : words)
      word = static_cast<std::uint16_t>(random());
    auto address = static_cast<std::uint16_t>(random());
    std::uint16_t sum = tapecore::computeChecksum(address, words);
    bool wrong = random() % 10 == 0;
    auto stored = static_cast<std::uint16_t>(wrong ? sum + 1 : sum);
    tape += record(address, words, stored);
    // Taken before the gap is added, since the zeros of the last gap run on into the trailer and
    // count as its beginning.
    lastRecordEnd = tape.size();
    // At most four zeros; a fifth would be a trailer and end the listing there.
    tape += zeros(random() % 5);
    for (std::size_t i = 0; i < words.size(); ++i) {
      // The sum is not cut to 16 bits, so addresses run past 177777 here as they do in the scan.
      // The highest possible, 65535 + 59, is 200072 and still has six digits.
      std::snprintf(line, sizeof line, "%06o  %06o  ", unsigned(address + i), unsigned(words[i]));
      expected += line;
      if (words[i] >> 8 >= 32) expected += static_cast<char>(words[i] >> 8);
      if ((words[i] & 0xFF) >= 32) expected += static_cast<char>(words[i] & 0xFF);
      expected += "\r\n";
    }
    if (wrong)
      expectedNotes.push_back("checksum " + std::to_string(stored) + " " + std::to_string(sum));
  }
  for (std::size_t leader = 0; leader < 64; ++leader) {
    Scanned result = scanBytes(zeros(leader) + tape + zeros(20));
    // Compared as a plain condition, so that a failure does not print two listings of more than a
    // megabyte each.
    ASSERT_TRUE(result.listing == expected) << "listing differs from printf's, leader " << leader;
    Notes notes = expectedNotes;
    // The leader moves the trailer by its own length and changes nothing else in the notes.
    notes.push_back("trailer at " + std::to_string(leader + lastRecordEnd));
    ASSERT_EQ(result.notes, notes) << "leader " << leader;
  }
}

TEST(ScanTape, FailuresComeBack) {
  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += exampleRecord();
  // The listing would be 60000 lines of 18 bytes. Whether the device refuses them during the scan
  // or at the close, `scanBytes` returns the error.
  EXPECT_EQ(scanBytes(many, "/dev/full").error, std::errc::no_space_on_device);

  tapecore::TapeByteReader reader;
  tapecore::OutputFile listing;
  TempDir dir;
  // This file opens, but reading it from offset 0 fails, as nothing is mapped there. The scan must
  // return that as an error and not take it for the end of the tape.
  ASSERT_FALSE(reader.open("/proc/self/mem"));
  ASSERT_FALSE(listing.open(dir / "l"));
  EXPECT_TRUE(tapelist::scanTape(reader, &listing, [](const ScanNote&) {}));
}

}  // namespace
