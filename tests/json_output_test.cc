// The JSON of tapemap, tapediff and tapelist --check read by a real parser (jq): any file name
// read back as its bytes, and tapelist's findings as its messages say them and as tapemap
// finds them on the same images.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/jq.h"
#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapemap = TAPEMAP_PATH;
const std::string kTapelist = TAPELIST_PATH;
const std::string kTapegen = TAPEGEN_PATH;

RunResult runIn(const TempDir& dir, const std::string& program,
                const std::vector<std::string>& args) {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram(program, args, "", options);
}

// The bytes of a name from the characters jq read, one number each on a line.
std::string nameFromCharacters(const std::string& numbers) {
  std::vector<unsigned> characters;
  std::size_t at = 0;
  for (std::size_t end; (end = numbers.find('\n', at)) != std::string::npos; at = end + 1)
    characters.push_back(static_cast<unsigned>(std::stoul(numbers.substr(at, end - at))));
  return bytesOfCharacters(characters);
}

TEST(JsonOutput, AnyFileNameReadsBackAsItsBytes) {
  if (!haveJq()) GTEST_SKIP() << "jq is not installed";
  TempDir dir;
  const std::string names[] = {
      "plain.abs",
      "tab\tnewline\nescape\x1b"
      "bell\x07"
      "del\x7f.abs",
      "quote\"back\\slash'.abs",
      "latin1 caf\xe9 \xff\xfe.abs",
      "half \xe2\x82 of a character",
      "\xef\x9f\xbf stands for \xff",  // the character for a byte beside the byte itself
      "\xff stands for itself",
      "C1 \xc2\x9b and \xe2\x82\xac",
  };
  for (const std::string& name : names) {
    dir.write(name, exampleRecord() + zeros(20));
    for (const std::string& tool : {kTapemap, kTapelist}) {
      std::vector<std::string> args = {"--json", name};
      if (tool == kTapelist) args.insert(args.begin(), "--check");
      RunResult result = runIn(dir, tool, args);
      EXPECT_EQ(result.exitCode, 0) << result.err;
      RunResult file = jq("-r", ".file | explode[]", result.out);
      EXPECT_EQ(file.err, "");
      EXPECT_EQ(nameFromCharacters(file.out), name) << result.out;
    }
  }
}

// tapelist --check's messages on standard error, put together again from its JSON; and its
// checksum errors, record for record, those that tapemap finds in the same images.
TEST(JsonOutput, TapelistsFindingsAreItsMessagesAndTapemapsChecksumErrors) {
  if (!haveJq()) GTEST_SKIP() << "jq is not installed";
  TempDir dir;
  std::mt19937 random(3);
  int compared = 0;
  for (int round = 0; round < 15; ++round) {
    std::string image = zeros(random() % 5);
    for (int r = 1 + static_cast<int>(random() % 20); r > 0; --r) {
      std::vector<std::uint16_t> words(1 + random() % 27);
      for (auto& word : words)
        word = static_cast<std::uint16_t>(random());
      int checksum = random() % 3 == 0 ? static_cast<int>(random() % 65536) : -1;
      image += record(static_cast<std::uint16_t>(random()), words, checksum) + zeros(random() % 4);
    }
    if (round % 3 == 0) image = image.substr(0, image.size() - random() % 40);  // cut off
    if (round % 3 == 1) image += zeros(5) + record(1, {1});  // data after the trailer
    dir.write("r.abs", image);
    RunResult text = runIn(dir, kTapelist, {"--check", "r.abs", "missing.abs"});
    RunResult json = runIn(dir, kTapelist, {"--check", "--json", "r.abs", "missing.abs"});
    EXPECT_EQ(json.err, text.err);
    EXPECT_EQ(json.exitCode, text.exitCode);
    RunResult rendered = jqFile("tapelist.jq", json.out);
    EXPECT_EQ(rendered.err, "");
    EXPECT_EQ(rendered.out, text.err) << "round " << round;
    RunResult statuses = jq("-c", "[.file, .status]", json.out);
    EXPECT_EQ(statuses.out, "[\"r.abs\"," + std::to_string(text.exitCode == 1 ? 2 : 0) +
                                "]\n[\"missing.abs\",1]\n");
    if (round % 3 == 1) continue;  // tapemap reads on past a trailer
    const std::string errors = "[.findings[] | select(.kind == \"checksumError\")]";
    RunResult listed = jq("-c", errors, jq("-c", "select(.file == \"r.abs\")", json.out).out);
    // tapemap says which tools each finding concerns; tapelist is the one.
    RunResult mapped =
        jq("-c", errors + " | map(del(.tools))", runIn(dir, kTapemap, {"--json", "r.abs"}).out);
    EXPECT_EQ(listed.out, mapped.out);
    compared += listed.out != "[]\n";
  }
  EXPECT_GE(compared, 5);
}

TEST(JsonOutput, TapelistsLineForEachImage) {
  TempDir dir;
  dir.write("t.abs", record(0400, {1, 2, 3}, 0) + zeros(5) + bytes({7}));
  RunResult result = runIn(dir, kTapelist, {"--check", "--json", "t.abs", "."});
  EXPECT_EQ(result.out,
            "{\"format\":1,\"file\":\"t.abs\",\"findings\":[{\"kind\":\"checksumError\","
            "\"record\":1,\"offset\":0,\"address\":256,\"addressOctal\":\"000400\",\"stored\":0,"
            "\"storedOctal\":\"000000\",\"computed\":262,\"computedOctal\":\"000406\"},"
            "{\"kind\":\"dataAfterTrailer\",\"offset\":12}],\"status\":2}\n"
            "{\"format\":1,\"file\":\".\",\"findings\":[],\"status\":1,\"error\":\"Is a "
            "directory\"}\n");
  EXPECT_EQ(result.exitCode, 1);
  // Standard input under the name the messages give it, in both tools' JSON.
  for (const std::string& tool : {kTapelist, kTapemap}) {
    std::vector<std::string> args = {"--json", "-"};
    if (tool == kTapelist) args.insert(args.begin(), "--check");
    RunResult piped = runProgram(tool, args, dir.read("t.abs"));
    EXPECT_EQ(piped.out.rfind("{\"format\":1,\"file\":\"standard input\",", 0), 0u) << piped.out;
  }
  RunResult alone = runIn(dir, kTapelist, {"--json", "t.abs", "t.lst"});
  EXPECT_EQ(alone.err.rfind("tapelist: --json needs --check\n", 0), 0u);
  EXPECT_EQ(alone.exitCode, 1);
  EXPECT_FALSE(dir.exists("t.lst"));
  RunOptions full;
  full.workingDirectory = dir.path();
  full.stdoutPath = "/dev/full";
  RunResult unwritten = runProgram(kTapelist, {"--check", "--json", "t.abs"}, "", full);
  EXPECT_EQ(unwritten.err.substr(unwritten.err.rfind("tapelist: standard")),
            "tapelist: standard output: No space left on device\n");
  EXPECT_EQ(unwritten.exitCode, 1);
}

}  // namespace
