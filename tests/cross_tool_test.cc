// The three tools agree on the records of a tape image: the image tapejoin makes from several
// inputs holds their records in order, and tapeshow and tapelist see exactly those records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <thread>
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

// What each tool makes of `input`: its standard output, standard error, status and the file it
// writes, run as a script would run it.
struct Made {
  std::string out, err, written;
  int status;
  bool operator==(const Made&) const = default;
};

Made runTool(const TempDir& dir, const std::string& tool, const std::string& input,
             const std::string& standardInput = "") {
  std::vector<std::string> args;
  if (tool == "tapeshow" || tool == "tapemap") args = {input};
  if (tool == "tapelist") args = {input, "written"};
  if (tool == "tapelist --check") args = {"--check", input};
  if (tool == "tapejoin") args = {"-o", "written", input};
  std::string path = tool == "tapeshow"   ? TAPESHOW_PATH
                     : tool == "tapejoin" ? TAPEJOIN_PATH
                     : tool == "tapemap"  ? TAPEMAP_PATH
                                          : TAPELIST_PATH;
  RunOptions inDir;
  inDir.workingDirectory = dir.path();
  RunResult result = runProgram(path, args, standardInput, inDir);
  Made made{result.out, result.err, dir.read("written"), result.exitCode};
  ::unlink((dir / "written").c_str());
  return made;
}

// The name in a tool's lines on standard error as the file's.
std::string namedAsTheFile(std::string err, const std::string& name) {
  std::string from = ": " + name + ": ";
  for (std::size_t at; (at = err.find(from)) != std::string::npos;)
    err.replace(at, from.size(), ": file.abs: ");
  return err;
}

// A tape image that comes through a pipe a few bytes at a time, with the writer pausing between
// chunks so that each read gets little, reads exactly as the same bytes in a file: records and
// gaps cut at every place, and ends of odd and even length in a record and in the trailer. Behind
// a tool's stop (tapelist's trailer, tapejoin's four zeros) a pipe is read on to its end as the
// file is, and gives the same message and status; so does standard input, a pipe as a shell's.
TEST(CrossTool, APipeThatTricklesReadsAsTheFileDoes) {
  std::string records = zeros(3) + exampleRecord() + zeros(2) + record(0177777, {0x4142, 7}, 0) +
                        zeros(1) + record(0100, {1, 2, 3, 4, 5}, -1, 9) + zeros(3) +
                        record(0200, {0x0D0A});
  const std::string tapes[] = {
      records + zeros(20),
      records + zeros(5),
      zeros(1) + records + zeros(5),
      records + exampleRecord().substr(0, 7),
      zeros(1) + records + exampleRecord().substr(0, 7),
      records + zeros(5) + exampleRecord() + zeros(20),
      zeros(1) + records + zeros(4) + exampleRecord(),
      records + zeros(7) + bytes({1}),
  };
  TempDir dir;
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  for (const std::string& tape : tapes) {
    dir.write("file.abs", tape);
    for (const char* tool : {"tapeshow", "tapelist", "tapelist --check", "tapejoin", "tapemap"}) {
      Made fromFile = runTool(dir, tool, "file.abs");
      Made fromStandardInput = runTool(dir, tool, "/dev/stdin", tape);
      fromStandardInput.err = namedAsTheFile(fromStandardInput.err, "/dev/stdin");
      EXPECT_TRUE(fromStandardInput == fromFile)
          << tool << ", standard input, tape of " << tape.size() << " bytes:\n"
          << fromStandardInput.out << fromStandardInput.err << "\nagainst\n"
          << fromFile.out << fromFile.err;
      for (std::size_t chunk : {1, 3, 7}) {
        std::thread writer([&] {
          int fd = ::open((dir / "fifo").c_str(), O_WRONLY);
          for (std::size_t at = 0; fd >= 0 && at < tape.size(); at += chunk) {
            std::size_t n = std::min(chunk, tape.size() - at);
            if (::write(fd, tape.data() + at, n) != static_cast<ssize_t>(n)) break;
            usleep(200);
          }
          ::close(fd);
        });
        Made fromPipe = runTool(dir, tool, "fifo");
        writer.join();
        fromPipe.err = namedAsTheFile(fromPipe.err, "fifo");
        EXPECT_TRUE(fromPipe == fromFile)
            << tool << ", chunks of " << chunk << ", tape of " << tape.size() << " bytes:\n"
            << fromPipe.out << fromPipe.err << "\nagainst\n"
            << fromFile.out << fromFile.err;
      }
    }
  }
}

// A device may never end, so no tool reads one past its stop: a terminal that holds a record
// after tapelist's trailer and tapejoin's four zeros, and stays open, ends neither run (reading
// on would wait for ever), and nothing is said of what lies behind.
TEST(CrossTool, ADeviceIsNotReadPastTheStop) {
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  std::string terminal = ptsname(master);
  int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  termios mode{};
  ASSERT_EQ(tcgetattr(slave, &mode), 0);
  cfmakeraw(&mode);
  ASSERT_EQ(tcsetattr(slave, TCSANOW, &mode), 0);
  TempDir dir;
  const std::pair<const char*, std::string> runs[] = {
      {"tapelist --check", exampleRecord() + zeros(5) + exampleRecord()},
      {"tapejoin", exampleRecord() + zeros(4) + exampleRecord()},
  };
  for (const auto& [tool, tape] : runs) {
    ASSERT_EQ(::write(master, tape.data(), tape.size()), static_cast<ssize_t>(tape.size()));
    Made made = runTool(dir, tool, terminal);
    EXPECT_EQ(made.status, 0) << tool;
    EXPECT_EQ(made.err, "") << tool;
    tcflush(slave, TCIFLUSH);
  }
  ::close(slave);
  ::close(master);
}

}  // namespace
