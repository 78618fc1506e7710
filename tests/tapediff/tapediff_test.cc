// Runs the built tapediff on images that load alike or not, and holds the three new tools to
// their round trip: an image listed, built again from its listing and compared, loads the same.
#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <vector>

#include "tapecore/record.h"
#include "tests/support/jq.h"
#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapediff = TAPEDIFF_PATH;
const std::string kTapemake = TAPEMAKE_PATH;
const std::string kTapelist = TAPELIST_PATH;
const std::string kTapeshow = TAPESHOW_PATH;
const std::string kTapegen = TAPEGEN_PATH;

RunResult runIn(const TempDir& dir, const std::string& program,
                const std::vector<std::string>& args) {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram(program, args, "", options);
}

RunResult diff(const TempDir& dir, const std::vector<std::string>& args) {
  return runIn(dir, kTapediff, args);
}

TEST(Tapediff, OneLinePerAddressWhereTheLoadsDiffer) {
  TempDir dir;
  // b: the word at 001001 changed, 001002 not loaded, 177777 loaded as well.
  dir.write("a.abs", zeros(20) + exampleRecord() + zeros(20));
  dir.write("b.abs", record(01000, {1, 0100}) + zeros(9) + record(0177777, {0}));
  RunResult result = diff(dir, {"a.abs", "b.abs"});
  EXPECT_EQ(result.out,
            "001001  000002  000100\n"
            "001002  000003  ------\n"
            "177777  ------  000000\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitCode, 1);
  for (const char* brief : {"-q", "--brief"}) {
    RunResult briefly = diff(dir, {brief, "a.abs", "b.abs"});
    EXPECT_EQ(briefly.out, "a.abs and b.abs load differently\n");
    EXPECT_EQ(briefly.exitCode, 1);
  }
  RunResult json = diff(dir, {"--json", "a.abs", "b.abs"});
  EXPECT_EQ(
      json.out,
      "{\"format\":1,\"address\":513,\"addressOctal\":\"001001\",\"a\":2,\"aOctal\":\"000002\","
      "\"b\":64,\"bOctal\":\"000100\"}\n"
      "{\"format\":1,\"address\":514,\"addressOctal\":\"001002\",\"a\":3,\"aOctal\":\"000003\","
      "\"b\":null,\"bOctal\":null}\n"
      "{\"format\":1,\"address\":65535,\"addressOctal\":\"177777\",\"a\":null,\"aOctal\":null,"
      "\"b\":0,\"bOctal\":\"000000\"}\n");
  EXPECT_EQ(json.exitCode, 1);
  RunResult same = diff(dir, {"--json", "a.abs", "a.abs"});
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(same.exitCode, 0);
  RunResult both = diff(dir, {"-q", "--json", "a.abs", "b.abs"});
  EXPECT_EQ(both.out, "");
  EXPECT_EQ(both.err.rfind("tapediff: -q and --json exclude each other\n", 0), 0u);
  EXPECT_EQ(both.exitCode, 2);
  both = diff(dir, {"--json", "a.abs", "-s", "b.abs"});
  EXPECT_EQ(both.err.rfind("tapediff: --json and -s exclude each other\n", 0), 0u);
  EXPECT_EQ(both.exitCode, 2);
  both = diff(dir, {"--picture", "-q", "a.abs", "b.abs"});
  EXPECT_EQ(both.err.rfind("tapediff: --picture and -q exclude each other\n", 0), 0u);
  EXPECT_EQ(both.exitCode, 2);
}

// The JSON's lines put back into the text's by a real parser, on pairs of random bytes.
TEST(Tapediff, JsonHoldsTheNumbersOfTheLines) {
  if (!haveJq()) GTEST_SKIP() << "jq is not installed";
  TempDir dir;
  std::mt19937 random(8);
  for (int round = 0; round < 10; ++round) {
    for (const char* name : {"a.abs", "b.abs"}) {
      std::string noise(random() % 4000, '\0');
      for (char& byte : noise)
        byte = static_cast<char>(random() % 3 == 0 ? 0 : random());
      dir.write(name, noise);
    }
    RunResult text = diff(dir, {"a.abs", "b.abs"});
    RunResult json = diff(dir, {"--json", "a.abs", "b.abs"});
    EXPECT_EQ(json.exitCode, text.exitCode);
    EXPECT_EQ(json.err, text.err);
    RunResult rendered = jqFile("tapediff.jq", json.out);
    EXPECT_EQ(rendered.err, "");
    EXPECT_EQ(rendered.out, text.out) << "round " << round;
  }
}

// Leaders, gaps, trailers and record boundaries make no difference, and neither does a word
// loaded and then loaded over, nor zero runs that would end another tool's reading.
TEST(Tapediff, TheSameLoadIsTheSameWhateverTheRecords) {
  TempDir dir;
  dir.write("a.abs", zeros(20) + exampleRecord() + zeros(20));
  const std::string same[] = {
      exampleRecord(),
      record(01000, {1}) + record(01001, {2, 3}),
      record(01002, {3}) + zeros(100) + record(01000, {1, 2}),
      record(01000, {7, 7, 7}) + zeros(4) + exampleRecord(),
      zeros(1) + record(01000, {1, 2}) + record(01002, {3}, 0),  // a checksum error loads too
  };
  for (const std::string& image : same) {
    dir.write("b.abs", image);
    RunResult result = diff(dir, {"a.abs", "b.abs"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(diff(dir, {"-q", "b.abs", "a.abs"}).out, "");
  }
}

// -s says nothing, as cmp -s: the status alone tells, and a damaged image goes unnoted; trouble
// is still named. -q names the files with their controls visible, as standard error does.
TEST(Tapediff, SilentAndBriefSayWhatTheyPromise) {
  TempDir dir;
  const std::string odd = "a\x1b[2Jb\x7f.abs";
  dir.write(odd, exampleRecord());
  dir.write("bad.abs", record(01000, {1, 2, 4}, 0));
  dir.write("same.abs", zeros(7) + exampleRecord());
  const struct {
    std::vector<std::string> args;
    std::string out, err;
    int status;
  } runs[] = {
      {{"-s", odd, "bad.abs"}, "", "", 1},
      {{"--silent", odd, "same.abs"}, "", "", 0},
      {{odd, "--sil", "same.abs"}, "", "", 0},
      {{"-s", odd, "missing.abs"}, "", "tapediff: missing.abs: No such file or directory\n", 2},
      {{"-q", odd, "bad.abs"},
       "a^[[2Jb^?.abs and bad.abs load differently\n",
       "tapediff: bad.abs: 1 checksum error; compared as it loads\n",
       1},
  };
  for (const auto& run : runs) {
    RunResult result = diff(dir, run.args);
    EXPECT_EQ(result.out, run.out) << run.args[0];
    EXPECT_EQ(result.err, run.err) << run.args[0];
    EXPECT_EQ(result.exitCode, run.status) << run.args[0];
  }
}

// A word 0 loaded where the other image loads nothing is a difference at any address, the high
// ones too: a comparison of the loaded addresses cut short would call such images the same.
TEST(Tapediff, AZeroWordAgainstNothingDiffersAtEveryAddress) {
  TempDir dir;
  dir.write("b.abs", record(0100, {1}) + zeros(20));
  for (std::uint16_t address : {0, 017777, 020000, 0177777}) {
    dir.write("a.abs", record(0100, {1}) + record(address, {0}) + zeros(20));
    std::string line = tapecore::formatOctal6(address) + "  000000  ------\n";
    RunResult result = diff(dir, {"a.abs", "b.abs"});
    EXPECT_EQ(result.out, line) << address;
    EXPECT_EQ(result.exitCode, 1) << address;
    EXPECT_EQ(diff(dir, {"-s", "b.abs", "a.abs"}).exitCode, 1) << address;
    EXPECT_EQ(diff(dir, {"a.abs", "a.abs"}).exitCode, 0) << address;
  }
}

TEST(Tapediff, DamageIsNotedAndComparedAsItLoads) {
  TempDir dir;
  dir.write("a.abs", exampleRecord());
  // A wrong checksum, then a record cut off after its first word: 001000 loads 1 again.
  dir.write("b.abs", record(01001, {2, 3}, 0) + record(01000, {1, 5}).substr(0, 7));
  RunResult result = diff(dir, {"a.abs", "b.abs"});
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "tapediff: b.abs: 1 checksum error, 1 record cut off; compared as it loads\n");
  EXPECT_EQ(result.exitCode, 0);
  // Delimiters not 0 are damage too, counted as tapemap counts them; a count above 27 is not.
  dir.write("c.abs", record(01000, {1}, -1, 5) + record(01001, {2, 3}, 0, 1) +
                         record(0, std::vector<std::uint16_t>(28, 0)));
  result = diff(dir, {"c.abs", "a.abs"});
  EXPECT_EQ(result.err,
            "tapediff: c.abs: 1 checksum error, 2 delimiters not 0; compared as it loads\n");
  EXPECT_EQ(result.exitCode, 1);
}

TEST(Tapediff, TroubleIsStatusTwo) {
  TempDir dir;
  dir.write("a.abs", exampleRecord());
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a.abs", "missing.abs"}, "tapediff: missing.abs: No such file or directory\n"},
      {{".", "a.abs"}, "tapediff: .: Is a directory\n"},
      {{"a.abs", "/proc/self/mem"}, "tapediff: /proc/self/mem: Input/output error\n"},
  };
  for (const auto& [args, err] : cases) {
    RunResult result = diff(dir, args);
    EXPECT_EQ(result.err, err);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitCode, 2);
  }
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{}, {"a.abs"}, {"a.abs", "a.abs", "a.abs"}, {"-x", "a.abs", "a"}}) {
    RunResult result = diff(dir, wrong);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_NE(result.err.find("Usage: tapediff [-q | --brief | -s | --silent | --json] A B\n"),
              std::string::npos);
  }
  dir.write("b.abs", record(0, {1}));
  RunOptions options;
  options.workingDirectory = dir.path();
  options.stdoutPath = "/dev/full";
  RunResult full = runProgram(kTapediff, {"a.abs", "b.abs"}, "", options);
  EXPECT_EQ(full.err, "tapediff: standard output: No space left on device\n");
  EXPECT_EQ(full.exitCode, 2);
  EXPECT_EQ(diff(dir, {"--help"}).exitCode, 0);
  EXPECT_EQ(diff(dir, {"-V"}).out, "tapediff 1.0.0\n");
}

// A reader that goes away ends tapediff as it ends diff: by SIGPIPE, with nothing on standard
// error. Against an image that loads nothing, every loaded address is a line.
TEST(Tapediff, AReaderGoneAwayEndsTheRunSilently) {
  TempDir dir;
  std::string image;
  for (int i = 0; i < 100; ++i)
    image += record(static_cast<std::uint16_t>(255 * i), std::vector<std::uint16_t>(255, 1));
  dir.write("full.abs", image);
  dir.write("empty.abs", "");
  RunOptions options;
  options.workingDirectory = dir.path();
  options.closeStdoutAtStart = true;
  RunResult result = runProgram(kTapediff, {"full.abs", "empty.abs"}, "", options);
  EXPECT_EQ(result.signal, SIGPIPE) << "exit " << result.exitCode;
  EXPECT_EQ(result.err, "");
}

// Any bytes at all load the same as themselves.
TEST(Tapediff, AnyFileLoadsAsItself) {
  TempDir dir;
  std::mt19937 random(5);
  for (int round = 0; round < 20; ++round) {
    std::string noise(random() % 3000, '\0');
    for (char& byte : noise)
      byte = static_cast<char>(random() % 3 == 0 ? 0 : random());
    dir.write("noise.abs", noise);
    RunResult result = diff(dir, {"noise.abs", "noise.abs"});
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitCode, 0);
  }
}

// tapelist's listing of T built again by tapemake, in records of any size, loads as T does; one
// word changed in the listing gives exactly that address.
TEST(Tapediff, ListedAndBuiltAgainLoadsTheSame) {
  TempDir dir;
  std::mt19937 random(11);
  int changedAndSeen = 0;
  for (int round = 0; round < 12; ++round) {
    std::string seed = std::to_string(round + 1), gap = std::to_string(round % 5);
    ASSERT_EQ(runIn(dir, kTapegen,
                    {"--records", std::to_string(1 + random() % 40), "--words", "1-255", "--gap",
                     gap, "--leader", std::to_string(round % 3 * 7), "--seed", seed, "t.abs"})
                  .exitCode,
              0);
    RunResult listed = runIn(dir, kTapelist, {"t.abs", "t.lst"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    ASSERT_EQ(listed.err, "");
    std::string words = std::to_string(1 + random() % 255);
    ASSERT_EQ(runIn(dir, kTapemake, {"--words", words, "-o", "t2.abs", "t.lst"}).exitCode, 0);
    EXPECT_EQ(diff(dir, {"t.abs", "t2.abs"}).exitCode, 0)
        << "round " << round << " words " << words;
    RunResult relisted = runIn(dir, kTapelist, {"--check", "t2.abs"});
    EXPECT_EQ(relisted.exitCode, 0) << relisted.err;
    EXPECT_EQ(relisted.err, "");
    ASSERT_EQ(runIn(dir, kTapemake, {"-o", "t3.abs", "t.lst"}).exitCode, 0);
    RunResult shown = runIn(dir, kTapeshow, {"t3.abs"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_EQ(shown.out.find("Invalid"), std::string::npos);

    // One word of the listing changed: line n holds its address in columns 1 to 6, the word in
    // 9 to 14.
    std::string listing = dir.read("t.lst");
    std::size_t lines = std::count(listing.begin(), listing.end(), '\n');
    std::size_t at = 0;
    for (std::size_t n = random() % lines; n > 0; --n)
      at = listing.find('\n', at) + 1;
    std::string address = listing.substr(at, 6);
    std::uint32_t old = std::stoul(listing.substr(at + 8, 6), nullptr, 8);
    std::string changed = tapecore::formatOctal6(old ^ 1);
    listing.replace(at + 8, 6, changed);
    dir.write("c.lst", listing);
    ASSERT_EQ(runIn(dir, kTapemake, {"-o", "c.abs", "c.lst"}).exitCode, 0);
    RunResult one = diff(dir, {"t.abs", "c.abs"});
    std::uint32_t loaded = std::stoul(address, nullptr, 8) % 65536;
    // Unless a later record loads over that address again.
    if (one.exitCode == 0) continue;
    EXPECT_EQ(one.out, tapecore::formatOctal6(loaded) + "  " + tapecore::formatOctal6(old) + "  " +
                           changed + "\n");
    EXPECT_EQ(one.exitCode, 1);
    ++changedAndSeen;
  }
  EXPECT_GT(changedAndSeen, 0);  // the changed word was not always loaded over
}

}  // namespace
