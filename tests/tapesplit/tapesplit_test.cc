// tapesplit as a user runs it: the sections of randomised images, joined again, load what the
// image loads; its lines, messages and statuses; and its failures, which leave no section.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tapecore/record.h"
#include "tests/support/no_unnamed_files.h"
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

namespace {

// Two sections, the second damaged twice: a wrong checksum and a delimiter that is not 0.
std::string twoSections() {
  return zeros(20) + exampleRecord() + zeros(30) + record(0200, {5}, 0) + zeros(2) +
         record(0300, {1, 2}, -1, 7) + zeros(20);
}

const std::string kTwoLines =
    "tape-1.abs: 1 record, 3 words, offsets 20-31\n"
    "tape-2.abs: 2 records, 3 words, offsets 62-81\n";
const std::string kTwoDamages =
    "tapesplit: tape-2.abs: checksum error: record 2 at offset 62, address 000200: stored "
    "000000, computed 000205\n"
    "tapesplit: tape-2.abs: delimiter not 0: record 3 at offset 72, address 000300: 000007\n";

TEST(Tapesplit, SaysWhatEachSectionHoldsAndNamesItsDamage) {
  TempDir dir;
  dir.write("tape.abs", twoSections());
  RunResult dry = tapesplit(dir, {"-n", "tape.abs"});
  EXPECT_EQ(dry.out, kTwoLines);
  EXPECT_EQ(dry.err, kTwoDamages);
  EXPECT_EQ(dry.exitCode, 2);
  EXPECT_EQ(dir.entries(), "tape.abs\n") << "a dry run wrote";

  RunResult split = tapesplit(dir, {"tape.abs"});
  EXPECT_EQ(split.out, kTwoLines);
  EXPECT_EQ(split.err, kTwoDamages);
  EXPECT_EQ(split.exitCode, 2);
  EXPECT_EQ(dir.entries(), "tape-1.abs\ntape-2.abs\ntape.abs\n");
  EXPECT_TRUE(dir.read("tape-1.abs") == zeros(20) + exampleRecord() + zeros(20));
  EXPECT_TRUE(dir.read("tape-2.abs") == zeros(20) + record(0200, {5}, 0) + zeros(2) +
                                            record(0300, {1, 2}, -1, 7) + zeros(20));

  // A sound tape is status 0, and the sections of an earlier run are replaced.
  dir.write("tape.abs", exampleRecord() + zeros(4) + record(0100, {1}));
  RunResult sound = tapesplit(dir, {"tape.abs"});
  EXPECT_EQ(sound.exitCode, 0);
  EXPECT_EQ(sound.err, "");
  EXPECT_EQ(sound.out,
            "tape-1.abs: 1 record, 3 words, offsets 0-11\n"
            "tape-2.abs: 1 record, 1 word, offsets 16-23\n");
  EXPECT_TRUE(dir.read("tape-2.abs") == zeros(20) + record(0100, {1}) + zeros(20));

  // Standard output that cannot be written is a failure, told after the sections are placed.
  ASSERT_EQ(unlink((dir / "tape-1.abs").c_str()), 0);
  RunOptions full;
  full.workingDirectory = dir.path();
  full.stdoutPath = "/dev/full";
  RunResult unsaid = runProgram(TAPESPLIT_PATH, {"tape.abs"}, "", full);
  EXPECT_EQ(unsaid.exitCode, 1);
  EXPECT_EQ(unsaid.err, "tapesplit: standard output: No space left on device\n");
  EXPECT_TRUE(dir.read("tape-1.abs") == zeros(20) + exampleRecord() + zeros(20));
}

// Standard input, a pipe or a file, and a file in another directory give the same sections, in
// the current directory unless a prefix says otherwise.
TEST(Tapesplit, StandardInputAndOtherDirectoriesGiveTheSameSections) {
  TempDir dir;
  ASSERT_EQ(mkdir((dir / "sub").c_str(), 0755), 0);
  dir.write("sub/tape.abs", twoSections());
  RunResult fromPipe = tapesplit(dir, {"-p", "tape", "-"}, twoSections());
  EXPECT_EQ(fromPipe.out, kTwoLines);
  EXPECT_EQ(fromPipe.err, kTwoDamages);
  EXPECT_EQ(fromPipe.exitCode, 2);
  std::string first = dir.read("tape-1.abs"), second = dir.read("tape-2.abs");
  EXPECT_EQ(first.size(), 52u);

  RunResult fromFile = runProgram(
      "/bin/sh",
      {"-c", "cd \"$1\" && exec \"$2\" -p tape - <sub/tape.abs", "sh", dir.path(), TAPESPLIT_PATH},
      "");
  EXPECT_EQ(fromFile.out, kTwoLines);
  EXPECT_EQ(fromFile.exitCode, 2);

  // A pipe is copied first into $TMPDIR: a named file there where unnamed ones are refused, which
  // it leaves no trace of; a TMPDIR that is missing is a failure that names it.
  const char* why = whyUnnamedFilesCannotBeRefused();
  if (why) std::cout << "a pipe's copy tried with unnamed files only: " << why << "\n";
  const std::string refuse = why ? "" : "\"$3\" ";
  RunResult named = runProgram(
      "/bin/sh",
      {"-c", "cd \"$1\" && cat sub/tape.abs | TMPDIR=\"$1/sub\" " + refuse + "\"$2\" -p tape -",
       "sh", dir.path(), TAPESPLIT_PATH, WITHOUT_UNNAMED_FILES_PATH},
      "");
  EXPECT_EQ(named.out, kTwoLines);
  EXPECT_EQ(named.exitCode, 2);
  EXPECT_TRUE(dir.read("tape-1.abs") == first && dir.read("tape-2.abs") == second);
  EXPECT_EQ(runProgram("/bin/ls", {"-A", dir / "sub"}, "").out, "tape.abs\n");
  RunResult missing =
      runProgram("/bin/sh",
                 {"-c", "cd \"$1\" && cat sub/tape.abs | TMPDIR=\"$1/none\" \"$2\" -p tape -", "sh",
                  dir.path(), TAPESPLIT_PATH},
                 "");
  EXPECT_EQ(missing.err, "tapesplit: " + dir.path() + "/none: No such file or directory\n");
  EXPECT_EQ(missing.exitCode, 1);

  ASSERT_EQ(unlink((dir / "tape-1.abs").c_str()), 0);
  ASSERT_EQ(unlink((dir / "tape-2.abs").c_str()), 0);
  named = tapesplit(dir, {"sub/tape.abs"});
  EXPECT_EQ(named.out, kTwoLines);
  EXPECT_EQ(dir.entries(), "sub\ntape-1.abs\ntape-2.abs\n");
  EXPECT_TRUE(dir.read("tape-1.abs") == first && dir.read("tape-2.abs") == second);

  RunResult prefixed = tapesplit(dir, {"--prefix=sub/part", "sub/tape.abs"});
  EXPECT_EQ(prefixed.out.substr(0, 20), "sub/part-1.abs: 1 re");
  EXPECT_TRUE(dir.read("sub/part-2.abs") == second);
}

TEST(Tapesplit, TenSectionsOrMoreAreNumberedToSort) {
  TempDir dir;
  for (int sections : {9, 12}) {
    std::string image;
    for (int i = 0; i < sections; ++i)
      image += record(static_cast<std::uint16_t>(i), {1}) + zeros(4);
    dir.write("t.abs", image);
    RunResult split = tapesplit(dir, {"-n", "t.abs"});
    std::vector<std::string> lines = linesOf(split.out);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(sections));
    EXPECT_EQ(lines.front().substr(0, 8), sections == 9 ? "t-1.abs:" : "t-01.abs");
    EXPECT_EQ(lines.back().substr(0, 8), sections == 9 ? "t-9.abs:" : "t-12.abs");
  }
}

// The sections are first numbered as if fewer than ten; the tenth starts the split over, counted
// first. Damage is named once, under the names written, and the outputs of the first try are
// let go, an earlier file of such a name keeping its content.
TEST(Tapesplit, ATenthSectionStartsOverWithNamesThatSort) {
  TempDir dir;
  std::string image;
  for (int i = 0; i < 12; ++i)
    image += record(static_cast<std::uint16_t>(i), {1}, i == 1 ? 0 : -1) + zeros(4);
  dir.write("t.abs", image);
  dir.write("t-1.abs", "old");
  RunResult split = tapesplit(dir, {"t.abs"});
  EXPECT_EQ(split.exitCode, 2);
  EXPECT_EQ(split.err,
            "tapesplit: t-02.abs: checksum error: record 2 at offset 12, address 000001: stored "
            "000000, computed 000002\n");
  std::vector<std::string> lines = linesOf(split.out);
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0], "t-01.abs: 1 record, 1 word, offsets 0-7");
  EXPECT_EQ(lines[11], "t-12.abs: 1 record, 1 word, offsets 132-139");
  EXPECT_EQ(dir.read("t-1.abs"), "old");
  EXPECT_TRUE(dir.read("t-12.abs") == zeros(20) + record(11, {1}) + zeros(20));
  EXPECT_EQ(dir.entries().size(), std::string("t-01.abs\n").size() * 12 + 14);
}

// Damage is held back while the sections' names may change, up to a bound; past it the split
// starts over, counted first, and names every damaged record once.
TEST(Tapesplit, MuchDamageIsNamedOnceEach) {
  TempDir dir;
  std::string image;
  for (int i = 0; i < 1500; ++i)
    image += record(static_cast<std::uint16_t>(i), {1}, 0);
  dir.write("t.abs", image + zeros(4) + exampleRecord());
  RunResult split = tapesplit(dir, {"t.abs"});
  EXPECT_EQ(split.exitCode, 2);
  std::vector<std::string> lines = linesOf(split.err);
  ASSERT_EQ(lines.size(), 1500u);
  EXPECT_EQ(lines.front().substr(0, 58),
            "tapesplit: t-1.abs: checksum error: record 1 at offset 0, ");
  EXPECT_EQ(lines.back().substr(0, 64),
            "tapesplit: t-1.abs: checksum error: record 1500 at offset 11992,");
  EXPECT_EQ(split.out,
            "t-1.abs: 1500 records, 1500 words, offsets 0-11999\n"
            "t-2.abs: 1 record, 3 words, offsets 12004-12015\n");
}

TEST(Tapesplit, WrongCommandLinesAndInputsWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string firstLine;
  };
  const Case cases[] = {
      {{}, "tapesplit: one tape image is needed: FILE"},
      {{"t.abs", "t.abs"}, "tapesplit: one tape image is needed: FILE"},
      {{"--zeros", "0", "t.abs"}, "tapesplit: --zeros takes a number from 1 on: 0"},
      {{"--zeros=4x", "t.abs"}, "tapesplit: --zeros takes a number from 1 on: 4x"},
      {{"--zeros=", "t.abs"}, "tapesplit: --zeros takes a number from 1 on: "},
      {{"-p", "", "t.abs"}, "tapesplit: the prefix may not be empty"},
      {{"-"}, "tapesplit: standard input has no name to take: -p PREFIX is needed"},
      {{"-x", "t.abs"}, "tapesplit: unknown option '-x'"},
  };
  TempDir dir;
  dir.write("t.abs", twoSections());
  for (const Case& c : cases) {
    RunResult run = tapesplit(dir, c.args);
    EXPECT_EQ(run.exitCode, 1) << c.firstLine;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(linesOf(run.err).at(0), c.firstLine);
    EXPECT_NE(run.err.find("Usage: tapesplit"), std::string::npos);
  }
  RunResult missing = tapesplit(dir, {"missing.abs"});
  EXPECT_EQ(missing.err, "tapesplit: missing.abs: No such file or directory\n");
  EXPECT_EQ(missing.exitCode, 1);
  RunResult directory = tapesplit(dir, {"-p", "x", "."});
  EXPECT_EQ(directory.err, "tapesplit: .: Is a directory\n");
  EXPECT_EQ(directory.exitCode, 1);
  // A name ending in a slash has no last name to take a prefix from: it is refused for what it
  // names, not taken for standard input.
  for (const char* name : {"./", "/", "t.abs/"}) {
    RunResult slashed = tapesplit(dir, {name});
    EXPECT_EQ(slashed.err,
              std::string("tapesplit: ") + name +
                  (std::string(name) == "t.abs/" ? ": Not a directory\n" : ": Is a directory\n"));
    EXPECT_EQ(slashed.exitCode, 1);
  }
  RunResult closed = runProgram(
      "/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" -p x - <&-", "sh", dir.path(), TAPESPLIT_PATH},
      "");
  EXPECT_EQ(closed.err, "tapesplit: standard input: Bad file descriptor\n");
  EXPECT_EQ(closed.exitCode, 1);
  dir.write("empty.abs", zeros(40));
  RunResult empty = tapesplit(dir, {"empty.abs"});
  EXPECT_EQ(empty.err, "tapesplit: empty.abs: no records: no section written\n");
  EXPECT_EQ(empty.exitCode, 0);
  EXPECT_EQ(dir.entries(), "empty.abs\nt.abs\n");
}

// What the directory holds after each way a run fails: none of its sections, no temporary, and
// an earlier section's content as it was.
TEST(Tapesplit, ARunThatFailsLeavesNoSection) {
  struct Case {
    const char* what;
    std::string program;
    std::vector<std::string> args;
    std::string err;
  };
  const std::string split = TAPESPLIT_PATH;
  const Case cases[] = {
      {"a directory at the second section's name",
       split,
       {"tape.abs"},
       "tapesplit: tape-2.abs: Is a directory\n"},
      {"the second section a link to a full device",
       split,
       {"tape.abs"},
       "tapesplit: tape-2.abs: No space left on device\n"},
      {"a file size limit that the second section passes",
       "/usr/bin/prlimit",
       {"--fsize=200", split, "tape.abs"},
       "tapesplit: tape-2.abs: File too large\n"},
      {"the second section a link to the first",
       split,
       {"tape.abs"},
       "tapesplit: tape-2.abs: is the file of another section\n"},
      {"the image as a section's name",
       split,
       {"-p", "tape", "tape-3.abs"},
       "tapesplit: tape-3.abs: is the tape image itself\n"},
      {"the image as a section's name, in a dry run",
       split,
       {"-n", "-p", "tape", "tape-3.abs"},
       "tapesplit: tape-3.abs: is the tape image itself\n"},
  };
  // Three sections, the second longer than the file size limit.
  std::vector<std::uint16_t> many(100, 1);
  std::string image = exampleRecord() + zeros(4) + record(0, many) + zeros(4) + exampleRecord();
  for (const Case& c : cases) {
    TempDir dir;
    dir.write("tape.abs", image);
    dir.write("tape-3.abs", image);
    dir.write("tape-1.abs", "old");
    std::string what = c.what;
    if (what.starts_with("a directory")) {
      ASSERT_EQ(mkdir((dir / "tape-2.abs").c_str(), 0755), 0);
    }
    if (what.starts_with("the second")) {
      const char* to = what.ends_with("first") ? "tape-1.abs" : "/dev/full";
      ASSERT_EQ(symlink(to, (dir / "tape-2.abs").c_str()), 0);
    }
    std::string before = dir.entries();
    RunResult run = runIn(dir, c.program, c.args);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_EQ(run.err, c.err) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_EQ(dir.entries(), before) << c.what;
    EXPECT_EQ(dir.read("tape-1.abs"), "old") << c.what;
    EXPECT_TRUE(dir.read("tape-3.abs") == image) << c.what;
  }
}

// Every section is held open until all are written, so a tape of more sections than the open
// files allowed fails, naming the first that could not be opened, and leaves none.
TEST(Tapesplit, MoreSectionsThanOpenFilesWriteNothing) {
#ifdef TAPE_SANITIZED
  GTEST_SKIP() << "the sanitizers' runtime opens descriptors of its own";
#endif
  TempDir dir;
  std::string image;
  for (int i = 0; i < 100; ++i)
    image += record(static_cast<std::uint16_t>(i), {1}) + zeros(4);
  dir.write("t.abs", image);
  RunResult run = runIn(dir, "/usr/bin/prlimit", {"--nofile=60:60", TAPESPLIT_PATH, "t.abs"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.err.starts_with("tapesplit: t-0")) << run.err;
  EXPECT_TRUE(run.err.ends_with(".abs: Too many open files\n")) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.entries(), "t.abs\n");
  // A soft limit below what the sections need is raised as far as the hard one lets it.
  RunResult raised = runIn(dir, "/usr/bin/prlimit", {"--nofile=60:1000", TAPESPLIT_PATH, "t.abs"});
  EXPECT_EQ(raised.exitCode, 0) << raised.err;
  EXPECT_EQ(linesOf(raised.out).size(), 100u);
}

// A signal while the second section is opened (a FIFO that nobody reads) ends the run by that
// signal, and the first section, written to a named temporary where the file system has no
// unnamed files, is gone with it.
TEST(Tapesplit, ASignalLeavesNoSection) {
  if (const char* why = whyUnnamedFilesCannotBeRefused()) GTEST_SKIP() << why;
  TempDir dir;
  dir.write("tape.abs", exampleRecord() + zeros(4) + exampleRecord());
  ASSERT_EQ(mkfifo((dir / "tape-2.abs").c_str(), 0600), 0);
  const std::string before = "tape-2.abs\ntape.abs\n";
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    int null = ::open("/dev/null", O_RDWR);
    dup2(null, STDOUT_FILENO);
    execProgram(WITHOUT_UNNAMED_FILES_PATH, {TAPESPLIT_PATH, "tape.abs"});
  }
  bool temporary = false;
  for (int i = 0; i < 500 && !temporary; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    temporary = dir.entries() != before;
  }
  EXPECT_TRUE(temporary) << "no temporary for the first section";
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the FIFO's open
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(dir.entries(), before);
}

}  // namespace
