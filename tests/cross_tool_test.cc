// The three tools agree on the records of a tape image: the image tapejoin makes from several
// inputs holds their records in order, and tapeshow and tapelist see exactly those records.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tapecore/record.h"
#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

std::vector<BuiltRecord> randomRecords(std::mt19937& random, int n) {
  std::vector<BuiltRecord> records(static_cast<std::size_t>(n));
  for (auto& r : records) {
    r.count = static_cast<std::uint8_t>(random() % 27 + 1);
    r.delimiter = static_cast<std::uint8_t>(random() % 4 == 0 ? random() % 256 : 0);
    r.address = static_cast<std::uint16_t>(random());
    for (int i = 0; i < r.count; ++i)
      r.words.push_back(static_cast<std::uint16_t>(random()));
    r.checksum = tapecore::computeChecksum(r.address, r.words);
    if (random() % 5 == 0) ++r.checksum;
  }
  return records;
}

std::string tapeOf(std::mt19937& random, const std::vector<BuiltRecord>& records) {
  std::vector<std::uint8_t> bytes(random() % 30, 0);
  for (const auto& r : records) {
    appendRecord(bytes, r);
    bytes.resize(bytes.size() + random() % 4, 0);  // a gap tapejoin skips
  }
  bytes.resize(bytes.size() + (random() % 2 ? 20 : 0), 0);
  return std::string(bytes.begin(), bytes.end());
}

std::string octal(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%06o", value);
  return text;
}

TEST(CrossTool, JoinedRecordsAreSeenAlikeByShowAndList) {
  std::mt19937 random(5);
  TempDir dir;
  std::vector<BuiltRecord> all;
  std::string answers = "joined.abs\ny\n";
  for (int input = 0; input < 4; ++input) {
    auto records = randomRecords(random, 50 + input * 30);
    std::string name = "in" + std::to_string(input) + ".abs";
    dir.write(name, tapeOf(random, records));
    answers += name + "\n";
    all.insert(all.end(), records.begin(), records.end());
  }
  RunOptions inDir;
  inDir.workingDirectory = dir.path();
  ASSERT_EQ(runProgram(TAPEJOIN_PATH, {}, answers + "\n", inDir).exitCode, 0);

  std::vector<std::uint8_t> joined(20, 0);
  std::string shown, listed, messages;
  for (auto r : all) {
    r.delimiter = 0;
    appendRecord(joined, r);
    shown += "COUNT = " + octal(r.count) + "   ADDRESS = " + octal(r.address) + "\n";
    for (std::size_t i = 0; i < r.words.size(); ++i) {
      shown += octal(r.words[i]) + "  ";
      listed += octal(r.address + static_cast<unsigned>(i)) + "  " + octal(r.words[i]) + "  ";
      for (int byte : {r.words[i] >> 8, r.words[i] & 0xFF})
        if (byte >= 32) listed += static_cast<char>(byte);
      listed += "\r\n";
    }
    shown += "\nCHECKSUM = " + octal(r.checksum) + "\n\n";
    std::uint16_t sum = tapecore::computeChecksum(r.address, r.words);
    if (sum != r.checksum)
      messages += "Checksum error, expected  " + std::to_string(r.checksum) + "  got  " +
                  std::to_string(sum) + " \r\n";
  }
  joined.resize(joined.size() + 20, 0);
  EXPECT_TRUE(dir.read("joined.abs") == std::string(joined.begin(), joined.end()));

  RunResult show = runProgram(TAPESHOW_PATH, {dir / "joined.abs"}, "");
  EXPECT_EQ(show.exitCode, 0);
  EXPECT_TRUE(show.out == shown) << "tapeshow saw other records";

  RunResult list = runProgram(TAPELIST_PATH, {}, "joined.abs\njoined.lst\n", inDir);
  EXPECT_EQ(list.out,
            "PT/ABS File: joined.abs\r\nDump File: joined.lst\r\nWorking...\r\n" + messages);
  EXPECT_TRUE(dir.read("joined.lst") == listed) << "tapelist listed other words";
}

}  // namespace
