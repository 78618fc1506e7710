// Runs the built tapemap and compares its map, its reports and its status exactly; and holds its
// ranges and findings to a load computed here from tapeshow's text on random images.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tapecore/record.h"
#include "tests/support/jq.h"
#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapemap = TAPEMAP_PATH;
const std::string kTapeshow = TAPESHOW_PATH;

RunResult mapIn(const TempDir& dir, const std::vector<std::string>& args) {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram(kTapemap, args, "", options);
}

// The map of `file` as its JSON tells it, put back into the text's lines by a real parser; and
// the text itself, which it must equal number for number.
void expectJsonAsText(const TempDir& dir, const std::string& file, const std::string& text) {
  if (!haveJq()) return;
  RunResult json = mapIn(dir, {"--json", file});
  RunResult rendered = jqFile("tapemap.jq", json.out);
  EXPECT_EQ(rendered.err, "");
  EXPECT_EQ(rendered.out, text);
}

// Every finding, in the order of the file (the zero runs and record offsets in the comments).
std::string damagedImage() {
  std::vector<std::uint16_t> first(27), again(27, 0);
  for (std::uint16_t i = 0; i < 27; ++i)
    first[i] = i;
  again[26] = 7;
  return zeros(20) +                        // leader, never a finding
         record(01000, first) +             // 1 at 20, 60 bytes
         record(01033, {1, 2, 3}, 03103) +  // 2 at 80: wrong checksum
         zeros(200) +                       // at 92: ends tapejoin and tapelist
         record(01000, again) +             // 3 at 292: over record 1, one word differs
         record(0177776, {5, 6, 7}) +       // 4 at 352: wraps to 000000
         zeros(4) +                         // at 364: ends tapejoin only
         record(02000, {1, 2, 3, 4, 5, 6, 7}).substr(0, 13);  // 5 at 368: cut, 4 words whole
}

TEST(Tapemap, ShowsRangesAndEveryFinding) {
  TempDir dir;
  dir.write("two.abs", damagedImage());
  RunResult result = mapIn(dir, {"two.abs"});
  EXPECT_EQ(
      result.out,
      "5 records, 64 words\n"
      "000000-000000, 1 word, record 4\n"
      "001000-001035, 30 words, records 2-3\n"
      "002000-002003, 4 words, record 5\n"
      "177776-177777, 2 words, record 4\n"
      "overlap 001000-001032, 27 words, records 1, 3: 26 words differ\n"
      "checksum error: record 2 at offset 80, address 001033: stored 003103, computed 001041\n"
      "zero run: 200 bytes at offset 92 end tapejoin's and tapelist's reading\n"
      "wraps: record 4 at offset 352, address 177776, 3 words: past 177777 to 000000\n"
      "zero run: 4 bytes at offset 364 end tapejoin's reading\n"
      "cut off: record 5 at offset 368, address 002000: 4 of its 7 words\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 2);
  expectJsonAsText(dir, "two.abs", result.out);
}

// The layout, as the manual page shows it.
TEST(Tapemap, JsonIsOneLinePerFileWithEveryFinding) {
  TempDir dir;
  dir.write("two.abs", damagedImage());
  dir.write("a.abs", exampleRecord() + zeros(3) + exampleRecord() + record(0, {1, 2}).substr(0, 3));
  RunResult result = mapIn(dir, {"--json", "two.abs", "missing.abs", "a.abs"});
  EXPECT_EQ(
      result.out,
      "{\"format\":1,\"file\":\"two.abs\",\"status\":2,\"records\":5,\"words\":64,\"ranges\":["
      "{\"first\":0,\"firstOctal\":\"000000\",\"last\":0,\"lastOctal\":\"000000\",\"words\":1,"
      "\"records\":[[4,4]]},"
      "{\"first\":512,\"firstOctal\":\"001000\",\"last\":541,\"lastOctal\":\"001035\",\"words\":30,"
      "\"records\":[[2,3]]},"
      "{\"first\":1024,\"firstOctal\":\"002000\",\"last\":1027,\"lastOctal\":\"002003\",\"words\":"
      "4,"
      "\"records\":[[5,5]]},"
      "{\"first\":65534,\"firstOctal\":\"177776\",\"last\":65535,\"lastOctal\":\"177777\","
      "\"words\":2,\"records\":[[4,4]]}],"
      "\"overlaps\":[{\"first\":512,\"firstOctal\":\"001000\",\"last\":538,\"lastOctal\":"
      "\"001032\","
      "\"words\":27,\"records\":[[1,1],[3,3]],\"differ\":26}],"
      "\"findings\":["
      "{\"kind\":\"checksumError\",\"record\":2,\"offset\":80,\"address\":539,\"addressOctal\":"
      "\"001033\",\"stored\":1603,\"storedOctal\":\"003103\",\"computed\":545,\"computedOctal\":"
      "\"001041\",\"tools\":[\"tapelist\"]},"
      "{\"kind\":\"zeroRun\",\"offset\":92,\"length\":200,\"tools\":[\"tapejoin\",\"tapelist\"]},"
      "{\"kind\":\"wraps\",\"record\":4,\"offset\":352,\"address\":65534,\"addressOctal\":"
      "\"177776\",\"words\":3,\"last\":0,\"lastOctal\":\"000000\",\"tools\":[\"tapelist\"]},"
      "{\"kind\":\"zeroRun\",\"offset\":364,\"length\":4,\"tools\":[\"tapejoin\"]},"
      "{\"kind\":\"cutOff\",\"record\":5,\"offset\":368,\"address\":1024,\"addressOctal\":"
      "\"002000\",\"words\":4,\"count\":7,\"tools\":[\"tapeshow\",\"tapejoin\",\"tapelist\"]}]}\n"
      "{\"format\":1,\"file\":\"missing.abs\",\"status\":1,\"error\":\"No such file or "
      "directory\"}\n"
      "{\"format\":1,\"file\":\"a.abs\",\"status\":2,\"records\":3,\"words\":6,\"ranges\":["
      "{\"first\":512,\"firstOctal\":\"001000\",\"last\":514,\"lastOctal\":\"001002\",\"words\":3,"
      "\"records\":[[2,2]]}],"
      "\"overlaps\":[{\"first\":512,\"firstOctal\":\"001000\",\"last\":514,\"lastOctal\":"
      "\"001002\","
      "\"words\":3,\"records\":[[1,2]],\"differ\":0}],"
      "\"findings\":[{\"kind\":\"cutOff\",\"record\":3,\"offset\":27,\"address\":null,"
      "\"addressOctal\":null,\"words\":0,\"count\":2,\"tools\":[\"tapeshow\",\"tapejoin\","
      "\"tapelist\"]}]}\n");
  EXPECT_EQ(result.err, "tapemap: missing.abs: No such file or directory\n");
  EXPECT_EQ(result.exitCode, 1);
}

TEST(Tapemap, SoundImagesAndTheirStatus) {
  TempDir dir;
  const std::pair<std::string, std::string> cases[] = {
      {"", "0 records, 0 words\n"},
      {zeros(100), "0 records, 0 words\n"},
      // Gaps of three zeros and a trailer are no finding; the same words again differ in none.
      {exampleRecord() + zeros(3) + exampleRecord() + zeros(20),
       "2 records, 6 words\n"
       "001000-001002, 3 words, record 2\n"
       "overlap 001000-001002, 3 words, records 1-2: no word differs\n"},
      {zeros(1) + record(0, {0}) + record(2, {1}) + zeros(5),
       "2 records, 2 words\n"
       "000000-000000, 1 word, record 1\n"
       "000002-000002, 1 word, record 2\n"},
  };
  for (const auto& [image, map] : cases) {
    dir.write("t.abs", image);
    RunResult result = mapIn(dir, {"t.abs"});
    EXPECT_EQ(result.out, map);
    EXPECT_EQ(result.exitCode, 0) << map;
  }
  // A record cut off before its address holds no word and loads nothing.
  dir.write("t.abs", exampleRecord() + bytes({5, 0, 1}));
  EXPECT_EQ(mapIn(dir, {"t.abs"}).out,
            "2 records, 3 words\n"
            "001000-001002, 3 words, record 1\n"
            "cut off: record 2 at offset 12: 0 of its 5 words\n");
}

// Where tapeshow, tapejoin and tapelist read the tape otherwise than the load does, record by
// record: a count above 27 (a finding), a delimiter not 0 (damage, as a checksum error is), and
// fewer than five zeros after the last record (a finding).
TEST(Tapemap, NamesWhereTheOtherToolsReadDifferently) {
  TempDir dir;
  std::vector<std::uint16_t> many(28, 1);
  const std::string loaded = "1 record, 3 words\n001000-001002, 3 words, record 1\n";
  const std::pair<std::string, std::string> cases[] = {
      {exampleRecord() + zeros(5), loaded},
      {exampleRecord() + zeros(6), loaded},
      {exampleRecord() + zeros(4),
       loaded + "no trailer: 4 zero bytes after record 1 at offset 0, fewer than the 5 that end "
                "tapelist's reading\n"},
      {zeros(20) + exampleRecord() + zeros(1),
       loaded + "no trailer: 1 zero byte after record 1 at offset 20, fewer than the 5 that end "
                "tapelist's reading\n"},
      {zeros(3) + exampleRecord(),
       loaded + "no trailer: 0 zero bytes after record 1 at offset 3, fewer than the 5 that end "
                "tapelist's reading\n"},
      {record(01000, {1, 2, 3}, -1, 7) + zeros(5),
       loaded + "delimiter not 0: record 1 at offset 0, address 001000: 000007; tapeshow stops "
                "there, tapejoin writes 0\n"},
      {record(01000, {1, 2, 3}, -1, 0377).substr(0, 6),
       "1 record, 1 word\n001000-001000, 1 word, record 1\n"
       "delimiter not 0: record 1 at offset 0, address 001000: 000377; tapeshow stops there, "
       "tapejoin writes 0\n"
       "cut off: record 1 at offset 0, address 001000: 1 of its 3 words\n"},
  };
  for (const auto& [image, map] : cases) {
    dir.write("t.abs", image);
    RunResult result = mapIn(dir, {"t.abs"});
    EXPECT_EQ(result.out, map);
    // Only a delimiter not 0 (or the cut) is damage.
    EXPECT_EQ(result.exitCode, map.find("delimiter") != std::string::npos ? 2 : 0) << map;
    expectJsonAsText(dir, "t.abs", map);
  }
  // A count above 27 beside a checksum error and a wrong delimiter, in the order of the fields.
  dir.write("t.abs", exampleRecord() + record(0, many, 5, 1) + zeros(20));
  RunResult result = mapIn(dir, {"t.abs"});
  EXPECT_EQ(result.out,
            "2 records, 31 words\n000000-000033, 28 words, record 2\n"
            "001000-001002, 3 words, record 1\n"
            "count above 27: record 2 at offset 12, address 000000: 28 words; tapeshow stops "
            "there\n"
            "delimiter not 0: record 2 at offset 12, address 000000: 000001; tapeshow stops "
            "there, tapejoin writes 0\n"
            "checksum error: record 2 at offset 12, address 000000: stored 000005, computed "
            "000034\n");
  EXPECT_EQ(result.exitCode, 2);
  expectJsonAsText(dir, "t.abs", result.out);
  dir.write("t.abs", record(0, many) + zeros(20));
  EXPECT_EQ(mapIn(dir, {"t.abs"}).exitCode, 0);
}

TEST(Tapemap, SeveralFilesAreSetApartAndFailuresNamed) {
  TempDir dir;
  dir.write("a.abs", exampleRecord() + zeros(20));
  dir.write("bad.abs", record(1, {1}, 7) + zeros(20));
  RunResult result = mapIn(dir, {"a.abs", "missing.abs", "bad.abs", "."});
  EXPECT_EQ(result.out,
            "==> a.abs <==\n1 record, 3 words\n001000-001002, 3 words, record 1\n"
            "\n==> missing.abs <==\n"
            "\n==> bad.abs <==\n1 record, 1 word\n000001-000001, 1 word, record 1\n"
            "checksum error: record 1 at offset 0, address 000001: stored 000007, computed "
            "000002\n"
            "\n==> . <==\n");
  EXPECT_EQ(result.err,
            "tapemap: missing.abs: No such file or directory\ntapemap: .: Is a directory\n");
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(mapIn(dir, {"bad.abs", "a.abs"}).exitCode, 2);
  // Into one pipe, as at a terminal, each failure stands under its own file's header.
  RunResult together = runProgram(
      "/bin/sh", {"-c", "cd \"$1\" && exec \"$0\" a.abs missing.abs . 2>&1", kTapemap, dir.path()},
      "");
  EXPECT_EQ(together.out,
            "==> a.abs <==\n1 record, 3 words\n001000-001002, 3 words, record 1\n"
            "\n==> missing.abs <==\ntapemap: missing.abs: No such file or directory\n"
            "\n==> . <==\ntapemap: .: Is a directory\n");
  // A name's controls are shown as standard error shows them, in the header too.
  dir.write("a\x1b]0;x\x07\xc2\x9b.abs", exampleRecord() + zeros(5));
  EXPECT_EQ(mapIn(dir, {"a\x1b]0;x\x07\xc2\x9b.abs", "a.abs"}).out.substr(0, 27),
            "==> a^[]0;x^GM-^[.abs <==\n1");
}

TEST(Tapemap, ReadAndWriteFailuresAreStatusOne) {
  TempDir dir;
  RunResult unreadable = mapIn(dir, {"/proc/self/mem"});
  EXPECT_EQ(unreadable.err, "tapemap: /proc/self/mem: Input/output error\n");
  EXPECT_EQ(unreadable.exitCode, 1);
  dir.write("a.abs", exampleRecord());
  RunOptions options;
  options.workingDirectory = dir.path();
  options.stdoutPath = "/dev/full";
  RunResult full = runProgram(kTapemap, {"a.abs"}, "", options);
  EXPECT_EQ(full.err, "tapemap: standard output: No space left on device\n");
  EXPECT_EQ(full.exitCode, 1);
  RunResult usage = mapIn(dir, {});
  EXPECT_EQ(usage.exitCode, 1);
  EXPECT_EQ(
      usage.err.rfind("tapemap: a tape image is needed\nUsage: tapemap [--json] FILE...\n", 0), 0u);
  EXPECT_EQ(mapIn(dir, {"--version"}).out, "tapemap 1.0.0\n");
}

// A reader that goes away ends tapemap as it ends cat, tapeshow and diff: by SIGPIPE, with
// nothing on standard error. Gaps of five zeros give a finding each, more than a pipe holds.
TEST(Tapemap, AReaderGoneAwayEndsTheRunSilently) {
  TempDir dir;
  std::string image;
  for (int i = 0; i < 5000; ++i)
    image += record(static_cast<std::uint16_t>(i), {1}) + zeros(5);
  dir.write("gaps.abs", image);
  RunOptions options;
  options.workingDirectory = dir.path();
  options.closeStdoutAtStart = true;
  RunResult result = runProgram(kTapemap, {"gaps.abs"}, "", options);
  EXPECT_EQ(result.signal, SIGPIPE) << "exit " << result.exitCode;
  EXPECT_EQ(result.err, "");
}

// More findings than memory keeps: every one still comes, in order.
TEST(Tapemap, ManyFindingsComeInFileOrder) {
  TempDir dir;
  constexpr int kRecords = 5000;
  std::string image, expected;
  for (int i = 0; i < kRecords; ++i) {
    auto address = static_cast<std::uint16_t>(2 * i);
    image += record(address, {1}, 0) + (i + 1 == kRecords ? zeros(20) : "");
    expected += "checksum error: record " + std::to_string(i + 1) + " at offset " +
                std::to_string(8 * i) + ", address " + tapecore::formatOctal6(address) +
                ": stored 000000, computed " + tapecore::formatOctal6(address + 1u) + "\n";
  }
  dir.write("many.abs", image);
  RunResult result = mapIn(dir, {"many.abs"});
  ASSERT_EQ(result.exitCode, 2);
  std::size_t findings = result.out.find("checksum error:");
  ASSERT_NE(findings, std::string::npos);
  EXPECT_TRUE(result.out.substr(findings) == expected);
  EXPECT_GT(expected.size(), 64u * 1024);
  // In JSON too, where they go on to the temporary file past a limit of their own.
  expectJsonAsText(dir, "many.abs", result.out);
}

// ---------------------------------------------------------------------------------------------
// The load computed another way: records as tapeshow prints them, applied here address by
// address into a map, with the offsets of the image as it was made.

struct ShownRecord {
  unsigned count = 0;
  std::uint32_t address = 0;
  std::vector<std::uint16_t> words;
  std::uint16_t checksum = 0;
};

std::vector<ShownRecord> recordsShown(const std::string& text) {
  std::vector<ShownRecord> records;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("COUNT = ", 0) != 0) continue;
    ShownRecord shown;
    shown.count = std::stoul(line.substr(8, 6), nullptr, 8);
    shown.address = std::stoul(line.substr(27, 6), nullptr, 8);
    std::getline(lines, line);
    std::istringstream words(line);
    for (std::string word; words >> word;)
      shown.words.push_back(static_cast<std::uint16_t>(std::stoul(word, nullptr, 8)));
    std::getline(lines, line);
    shown.checksum = static_cast<std::uint16_t>(std::stoul(line.substr(11), nullptr, 8));
    records.push_back(shown);
  }
  return records;
}

std::string recordList(const std::set<std::uint32_t>& records) {
  std::string text = records.size() == 1 ? "record " : "records ";
  std::vector<std::uint32_t> all(records.begin(), records.end());
  for (std::size_t i = 0; i < all.size();) {
    std::size_t j = i;
    while (j + 1 < all.size() && all[j + 1] == all[j] + 1)
      ++j;
    text += (i > 0 ? ", " : "") + std::to_string(all[i]);
    if (j > i) text += "-" + std::to_string(all[j]);
    i = j + 1;
  }
  return text;
}

std::string words(std::size_t n) {
  return std::to_string(n) + (n == 1 ? " word" : " words");
}

// What each address saw, in order: the record and the word of every load.
using History = std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint16_t>>>;

// Runs of addresses, in order, for which `holds` is true, each a line with its description.
template <typename Holds, typename Describe>
std::string runsOf(const History& history, const std::string& prefix, Holds holds,
                   Describe describe) {
  std::string text;
  auto at = history.begin();
  while (at != history.end()) {
    if (!holds(at->second)) {
      ++at;
      continue;
    }
    std::uint32_t first = at->first, last = first;
    std::vector<const History::mapped_type*> loads{&at->second};
    for (++at; at != history.end() && at->first == last + 1 && holds(at->second); ++at) {
      last = at->first;
      loads.push_back(&at->second);
    }
    text += prefix + tapecore::formatOctal6(first) + "-" + tapecore::formatOctal6(last) + ", " +
            words(last - first + 1) + ", " + describe(loads) + "\n";
  }
  return text;
}

std::string holdingRecords(const std::vector<const History::mapped_type*>& loads) {
  std::set<std::uint32_t> holding;
  for (const auto* load : loads)
    holding.insert(load->back().first);
  return recordList(holding);
}

std::string overlapRecords(const std::vector<const History::mapped_type*>& loads) {
  std::set<std::uint32_t> firstAndLast;
  std::size_t differ = 0;
  for (const auto* load : loads) {
    firstAndLast.insert(load->front().first);
    firstAndLast.insert(load->back().first);
    differ += std::any_of(load->begin(), load->end(),
                          [&](const auto& one) { return one.second != load->front().second; });
  }
  if (differ == 0) return recordList(firstAndLast) + ": no word differs";
  return recordList(firstAndLast) + ": " + std::to_string(differ) +
         (differ == 1 ? " word differs" : " words differ");
}

std::string recordFindings(const ShownRecord& shown, std::size_t number, std::size_t offset) {
  std::uint32_t sum = shown.address;
  for (std::uint16_t word : shown.words)
    sum += word;
  std::string at = "record " + std::to_string(number) + " at offset " + std::to_string(offset);
  std::string findings;
  if (shown.count > 27)
    findings += "count above 27: " + at + ", address " + tapecore::formatOctal6(shown.address) +
                ": " + words(shown.count) + "; tapeshow stops there\n";
  if (sum % 65536 != shown.checksum)
    findings += "checksum error: " + at + ", address " + tapecore::formatOctal6(shown.address) +
                ": stored " + tapecore::formatOctal6(shown.checksum) + ", computed " +
                tapecore::formatOctal6(sum % 65536) + "\n";
  if (shown.address + shown.count > 65536)
    findings += "wraps: " + at + ", address " + tapecore::formatOctal6(shown.address) + ", " +
                words(shown.count) + ": past 177777 to " +
                tapecore::formatOctal6((shown.address + shown.count - 1) % 65536) + "\n";
  return findings;
}

// The map of the records, with the gap before each record (none before the first) and its
// offset, and the zeros after the last, as the image was made.
std::string expectedMap(const std::vector<ShownRecord>& records,
                        const std::vector<std::size_t>& gaps,
                        const std::vector<std::size_t>& offsets, std::size_t trailer) {
  History history;
  std::size_t total = 0;
  std::string findings;
  for (std::size_t r = 0; r < records.size(); ++r) {
    const ShownRecord& shown = records[r];
    for (std::size_t i = 0; i < shown.words.size(); ++i)
      history[(shown.address + i) % 65536].emplace_back(r + 1, shown.words[i]);
    total += shown.words.size();
    if (r > 0 && gaps[r] >= 4)
      findings += "zero run: " + std::to_string(gaps[r]) + " bytes at offset " +
                  std::to_string(offsets[r] - gaps[r]) + " end " +
                  (gaps[r] >= 5 ? "tapejoin's and tapelist's" : "tapejoin's") + " reading\n";
    findings += recordFindings(shown, r + 1, offsets[r]);
  }
  if (!records.empty() && trailer < 5)
    findings += "no trailer: " + std::to_string(trailer) +
                (trailer == 1 ? " zero byte" : " zero bytes") + " after record " +
                std::to_string(records.size()) + " at offset " + std::to_string(offsets.back()) +
                ", fewer than the 5 that end tapelist's reading\n";
  return std::to_string(records.size()) + " records, " + words(total) + "\n" +
         runsOf(
             history, "", [](const auto&) { return true; }, holdingRecords) +
         runsOf(
             history, "overlap ", [](const auto& load) { return load.size() > 1; },
             overlapRecords) +
         findings;
}

// Random records crowded into a few hundred addresses near the top of memory, so that they
// overlap and wrap; some checksums wrong, gaps of 0 to 6 zero bytes.
TEST(Tapemap, AgreesWithTheLoadOfTapeshowsRecordsOnRandomImages) {
  TempDir dir;
  std::mt19937 random(17);
  for (int round = 0; round < 40; ++round) {
    std::string image = zeros(random() % 30);
    std::vector<std::size_t> gaps, offsets;
    int count = 2 + static_cast<int>(random() % 30);
    for (int r = 0; r < count; ++r) {
      gaps.push_back(r == 0 ? 0 : random() % 7);
      image += zeros(gaps.back());
      offsets.push_back(image.size());
      std::vector<std::uint16_t> words(1 + random() % 27);
      for (auto& word : words)
        word = static_cast<std::uint16_t>(random() % 4);  // often the same word again
      auto address = static_cast<std::uint16_t>(0177400 + random() % 0500);
      int checksum = random() % 5 == 0 ? static_cast<int>(random() % 65536) : -1;
      image += record(address, words, checksum);
    }
    std::size_t trailer = random() % 30;
    image += zeros(trailer);
    dir.write("r.abs", image);
    RunResult shown = runProgram(kTapeshow, {dir / "r.abs"}, "");
    ASSERT_EQ(shown.exitCode, 0) << shown.out;
    std::vector<ShownRecord> records = recordsShown(shown.out);
    ASSERT_EQ(records.size(), offsets.size());
    RunResult mapped = mapIn(dir, {"r.abs"});
    EXPECT_EQ(mapped.out, expectedMap(records, gaps, offsets, trailer)) << "round " << round;
    expectJsonAsText(dir, "r.abs", mapped.out);
  }
}

// Numbers of every length in the map's lines, which are put together digit by digit: ranges and
// overlaps of 1 to 10000 words, words that differ by the thousand, and records numbered from 1
// to 100001, those of 999 and 1000, 9999 and 10000, 99999 and 100000 holding addresses of their
// own, the others after the ranges loading one address over and over.
TEST(Tapemap, NumbersOfEveryLengthAsTheLoadGivesThem) {
  std::vector<ShownRecord> records;
  auto add = [&](std::uint32_t address, std::size_t count, std::uint16_t word) {
    for (std::size_t done = 0; done < count;) {
      std::size_t here = std::min<std::size_t>(count - done, 250);
      records.push_back({static_cast<unsigned>(here), static_cast<std::uint32_t>(address + done),
                         std::vector<std::uint16_t>(here, word), 0});
      done += here;
    }
  };
  std::uint32_t address = 0;
  for (std::size_t size : {1, 9, 10, 99, 100, 999, 1000, 9999, 10000}) {
    add(address, size, 1);
    if (size >= 999) add(address, size, 2);  // loaded again, every word different
    address += static_cast<std::uint32_t>(size) + 1;
  }
  const std::set<std::size_t> owners{9, 10, 99, 100, 999, 1000, 9999, 10000, 99999, 100000};
  std::uint32_t own = 0170000;
  while (records.size() < 100001) {
    if (owners.count(records.size() + 1))
      add(own++, 1, 3);
    else
      add(0177777, 1, static_cast<std::uint16_t>(records.size() % 2));
  }
  std::string image;
  std::vector<std::size_t> gaps, offsets;
  for (ShownRecord& shown : records) {
    shown.checksum =
        tapecore::computeChecksum(static_cast<std::uint16_t>(shown.address), shown.words);
    gaps.push_back(0);
    offsets.push_back(image.size());
    image += record(static_cast<std::uint16_t>(shown.address), shown.words);
  }
  TempDir dir;
  dir.write("n.abs", image);
  RunResult mapped = mapIn(dir, {"n.abs"});
  EXPECT_EQ(mapped.exitCode, 0);
  EXPECT_EQ(mapped.out, expectedMap(records, gaps, offsets, 0));
  expectJsonAsText(dir, "n.abs", mapped.out);
}

// The records of a range or an overlap come from the load a piece of 4096 at a time: lists of
// 4095 to 8193 records, none of them in a run with the next, each come whole and once. The odd
// records load one word each over a range, the even ones 177777 again and again; then the odd
// ones are loaded once more, over themselves, so that the range is an overlap too.
TEST(Tapemap, RangesAndOverlapsOfManyRecordsComeWhole) {
  TempDir dir;
  for (std::size_t count : {4095, 4096, 4097, 8192, 8193}) {
    std::vector<ShownRecord> records;
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t i = 0; i < count; ++i) {
        auto word = static_cast<std::uint16_t>(pass + 2 * i);
        records.push_back({1, static_cast<std::uint32_t>(i), {word}, 0});
        records.push_back({1, 0177777, {static_cast<std::uint16_t>(i)}, 0});
      }
    }
    std::string image;
    std::vector<std::size_t> gaps, offsets;
    for (ShownRecord& shown : records) {
      shown.checksum =
          tapecore::computeChecksum(static_cast<std::uint16_t>(shown.address), shown.words);
      gaps.push_back(0);
      offsets.push_back(image.size());
      image += record(static_cast<std::uint16_t>(shown.address), shown.words);
    }
    dir.write("m.abs", image + zeros(5));
    RunResult mapped = mapIn(dir, {"m.abs"});
    EXPECT_EQ(mapped.exitCode, 0) << count;
    EXPECT_TRUE(mapped.out == expectedMap(records, gaps, offsets, 5)) << count;
  }
}

}  // namespace
