// tapesplit as a user runs it: the sections of randomised images, joined again, load what the
// image loads; its lines, messages and statuses; and its failures, which leave no section.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tapecore/record.h"
#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

RunResult runIn(const TempDir& dir, const std::string& program,
                const std::vector<std::string>& args, const std::string& input = "") {
  RunOptions inDir;
  inDir.workingDirectory = dir.path();
  return runProgram(program, args, input, inDir);
}

RunResult tapesplit(const TempDir& dir, const std::vector<std::string>& args,
                    const std::string& input = "") {
  return runIn(dir, TAPESPLIT_PATH, args, input);
}

// The image's parts as the load tools read them, done plainly: the zeros before each record
// (after the last, those of the trailer) and each record's bytes, a cut one as far as it goes.
struct Parsed {
  std::vector<std::string> records;
  std::vector<std::size_t> zerosBefore;
  bool cut = false;
};

Parsed parse(const std::string& image) {
  Parsed parsed;
  std::size_t at = 0, zeros = 0;
  while (at < image.size()) {
    auto count = static_cast<unsigned char>(image[at]);
    if (count == 0) {
      ++zeros;
      ++at;
      continue;
    }
    std::size_t length = tapecore::recordLength(count);
    parsed.records.push_back(image.substr(at, length));
    parsed.zerosBefore.push_back(zeros);
    parsed.cut = at + length > image.size();
    at += length;
    zeros = 0;
  }
  parsed.zerosBefore.push_back(zeros);
  return parsed;
}

// A random image: records of all kinds (sound, a wrong checksum, a delimiter not 0), runs of
// zeros of every length around the stops, and now and then a cut record at the end.
std::string randomImage(std::mt19937& random, bool& damaged) {
  static const std::size_t kRuns[] = {0, 0, 1, 2, 3, 4, 5, 6, 7, 20, 64};
  std::string image(kRuns[random() % 11], '\0');
  damaged = false;
  int records = static_cast<int>(random() % 15);
  for (int i = 0; i < records; ++i) {
    std::vector<std::uint16_t> words(random() % 30 + 1);
    for (auto& word : words)
      word = static_cast<std::uint16_t>(random() % 3 == 0 ? 0 : random());
    bool badSum = random() % 8 == 0, badDelimiter = random() % 8 == 0;
    damaged = damaged || badSum || badDelimiter;
    std::uint16_t sum = tapecore::computeChecksum(static_cast<std::uint16_t>(i * 64), words);
    image += record(static_cast<std::uint16_t>(i * 64), words, badSum ? sum ^ 1 : sum,
                    badDelimiter ? static_cast<std::uint8_t>(random() % 255 + 1) : 0);
    image += std::string(kRuns[random() % 11], '\0');
  }
  if (random() % 4 == 0) {
    std::string last = record(0700, {1, 2, 3, 4});
    image += last.substr(0, random() % (last.size() - 1) + 1);
    damaged = true;
  }
  return image;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

// Every record of the image in exactly one section, in order, byte for byte; a section ends
// exactly where N zeros or more stand between two records; no section holds a run of zeros that
// ends a tool's reading; tapelist, tapejoin and tapemap read each whole; and the sections,
// joined again, load what the image loads.
TEST(Tapesplit, RandomImagesSplitIntoSectionsThatLoadAsTheImage) {
  std::mt19937 random(25);
  for (int round = 0; round < 40; ++round) {
    TempDir dir;
    bool damaged = false;
    std::string image = randomImage(random, damaged);
    std::uint64_t stop = random() % 6 + 1;
    dir.write("tape.abs", image);
    RunResult split = tapesplit(dir, {"--zeros", std::to_string(stop), "tape.abs"});
    std::string context = "round " + std::to_string(round) + ", N " + std::to_string(stop);
    Parsed whole = parse(image);
    ASSERT_EQ(split.exitCode, whole.records.empty() ? 0 : damaged ? 2 : 0) << context << split.err;

    std::size_t expected = whole.records.empty() ? 0 : 1;
    for (std::size_t i = 1; i < whole.records.size(); ++i)
      expected += whole.zerosBefore[i] >= stop;
    std::vector<std::string> lines = linesOf(split.out);
    ASSERT_EQ(lines.size(), expected) << context;

    std::vector<std::string> records;
    std::string concatenated;
    std::vector<std::string> names;
    for (std::size_t k = 1; k <= expected; ++k) {
      std::string number = std::to_string(k);
      if (expected >= 10 && k < 10) number = "0" + number;
      std::string name = "tape-" + number + ".abs";
      names.push_back(name);
      EXPECT_EQ(lines[k - 1].substr(0, name.size() + 1), name + ":") << context;
      std::string section = dir.read(name);
      Parsed part = parse(section);
      ASSERT_FALSE(part.records.empty()) << context << " " << name;
      EXPECT_EQ(section.substr(0, 20), zeros(20)) << context;
      EXPECT_EQ(part.zerosBefore.front(), 20u) << context;
      EXPECT_EQ(part.zerosBefore.back(), part.cut ? 0u : 20u) << context;
      for (std::size_t i = 1; i < part.records.size(); ++i)
        EXPECT_TRUE(part.zerosBefore[i] < stop && part.zerosBefore[i] < 4) << context;
      records.insert(records.end(), part.records.begin(), part.records.end());
      concatenated += section;
      RunResult map = runIn(dir, TAPEMAP_PATH, {name});
      EXPECT_EQ(map.out.find("zero run"), std::string::npos) << context << map.out;
      EXPECT_EQ(map.out.find("trailer"), std::string::npos) << context << map.out;
      RunResult list = runIn(dir, TAPELIST_PATH, {"--check", name});
      EXPECT_EQ(list.err.find("after the trailer"), std::string::npos) << context << list.err;
      RunResult join = runIn(dir, TAPEJOIN_PATH, {"-o", "one.abs", name});
      EXPECT_EQ(join.err.find("not copied"), std::string::npos) << context << join.err;
    }
    EXPECT_TRUE(records == whole.records) << context;
    if (expected == 0) continue;
    // Back to back the sections end as the image does, a cut record included.
    dir.write("cat.abs", concatenated);
    EXPECT_EQ(runIn(dir, TAPEDIFF_PATH, {"tape.abs", "cat.abs"}).exitCode, 0) << context;
    if (whole.cut) continue;  // tapejoin completes a cut record with zeros, in the image too
    std::vector<std::string> joinArgs = {"-o", "again.abs"};
    joinArgs.insert(joinArgs.end(), names.begin(), names.end());
    RunResult join = runIn(dir, TAPEJOIN_PATH, joinArgs);
    EXPECT_EQ(join.err, "") << context;
    RunResult diff = runIn(dir, TAPEDIFF_PATH, {"tape.abs", "again.abs"});
    EXPECT_EQ(diff.exitCode, 0) << context << diff.out;
  }
}

}  // namespace
