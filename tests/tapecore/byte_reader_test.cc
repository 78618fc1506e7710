#include "tapecore/byte_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using tapecore::TapeByteReader;
using namespace testing_support;

struct Step {
  int byte;
  bool atEnd;
  bool beyondEnd;
};

// Calls nextByte once per expected step and checks the byte, atEnd and beyondEnd after each call.
void expectSteps(TapeByteReader& reader, const std::vector<Step>& steps, const std::string& what) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    std::uint8_t byte = 99;
    ASSERT_FALSE(reader.nextByte(byte)) << what << " call " << i + 1;
    EXPECT_EQ(byte, steps[i].byte) << what << " call " << i + 1;
    EXPECT_EQ(reader.atEnd(), steps[i].atEnd) << what << " call " << i + 1;
    EXPECT_EQ(reader.beyondEnd(), steps[i].beyondEnd) << what << " call " << i + 1;
  }
}

// The filler of a short unit comes with atEnd like the byte before it, but lies beyond the end
// only once it is handed out.
TEST(TapeByteReader, TheEndShowsWithTheShortUnit) {
  struct Case {
    const char* what;
    std::string contents;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"empty", "", {{0, true, true}, {0, true, true}, {0, true, true}}},
      {"even",
       bytes({1, 2, 3, 4}),
       {{1, false, false},
        {2, false, false},
        {3, false, false},
        {4, false, false},
        {0, true, true},
        {0, true, true}}},
      {"odd",
       bytes({1, 2, 3}),
       {{1, false, false}, {2, false, false}, {3, true, false}, {0, true, true}, {0, true, true}}},
      {"one byte", bytes({7}), {{7, true, false}, {0, true, true}, {0, true, true}}},
      {"zeros are bytes of the file",
       bytes({0, 0, 0}),
       {{0, false, false}, {0, false, false}, {0, true, false}, {0, true, true}}},
      {"high bytes",
       bytes({52, 146, 255, 255, 0, 128}),
       {{52, false, false},
        {146, false, false},
        {255, false, false},
        {255, false, false},
        {0, false, false},
        {128, false, false},
        {0, true, true}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.write("t", c.contents);
    TapeByteReader reader;
    ASSERT_FALSE(reader.open(dir / "t")) << c.what;
    EXPECT_FALSE(reader.atEnd()) << c.what;  // also for the empty file
    EXPECT_FALSE(reader.beyondEnd()) << c.what;
    expectSteps(reader, c.steps, c.what);
  }
}

// A tape image is only ever read: a mistyped name is a failure, never a new empty file, and a
// FIFO gets no writer from the reader itself, so it ends when its own writer closes.
TEST(TapeByteReader, OpensReadOnlyAndNeverCreates) {
  TempDir dir;
  TapeByteReader reader;
  EXPECT_EQ(reader.open(dir / "new.abs"), std::errc::no_such_file_or_directory);
  EXPECT_FALSE(dir.exists("new.abs"));
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0666), 0);
  std::thread writer([&] { writeFile(dir / "fifo", "\1\2\3"); });
  ASSERT_FALSE(reader.open(dir / "fifo"));
  writer.join();
  expectSteps(reader, {{1, false, false}, {2, false, false}, {3, true, false}, {0, true, true}},
              "fifo");
}

TEST(TapeByteReader, RefusesAFileItMustNotOpen) {
  TempDir dir;
  dir.write("t.abs", "abc");
  dir.write("other.abs", "abc");
  TapeByteReader reader;
  ASSERT_FALSE(reader.open(dir / "t.abs"));
  tapecore::FileIdentity identity = reader.identity();
  EXPECT_EQ(reader.open(dir / "t.abs", {{}, identity}), tapecore::sameFileError());
  EXPECT_FALSE(reader.isOpen());
  EXPECT_FALSE(reader.open(dir / "other.abs", {identity}));
}

// A descriptor taken over is read from where it stands, refused as a named file is, and a
// negative one is no file; a regular file and a pipe have an end to read on to, a device not.
TEST(TapeByteReader, AttachesADescriptorAndKnowsWhetherItEnds) {
  TempDir dir;
  dir.write("t.abs", "abc");
  TapeByteReader reader;
  int fd = ::open((dir / "t.abs").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(lseek(fd, 1, SEEK_SET), 1);
  ASSERT_FALSE(reader.attach(fd));
  std::uint8_t byte = 0;
  ASSERT_FALSE(reader.nextByte(byte));
  EXPECT_EQ(byte, 'b');
  EXPECT_TRUE(reader.hasAnEnd());
  tapecore::FileIdentity identity = reader.identity();
  EXPECT_EQ(reader.attach(::open((dir / "t.abs").c_str(), O_RDONLY), {identity}),
            tapecore::sameFileError());
  EXPECT_FALSE(reader.isOpen());
  EXPECT_EQ(reader.attach(-1), std::make_error_code(std::errc::bad_file_descriptor));
  EXPECT_FALSE(reader.isOpen());
  EXPECT_FALSE(reader.hasAnEnd());
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ::close(ends[1]);
  ASSERT_FALSE(reader.attach(ends[0]));
  EXPECT_TRUE(reader.hasAnEnd());
  ASSERT_FALSE(reader.open("/dev/zero"));
  EXPECT_FALSE(reader.hasAnEnd());
}

TEST(TapeByteReader, OpenFailures) {
  TempDir dir;
  ASSERT_EQ(symlink((dir / "nowhere").c_str(), (dir / "dangling").c_str()), 0);
  TapeByteReader reader;
  EXPECT_TRUE(reader.open(""));
  EXPECT_TRUE(reader.open(dir.path()));
  EXPECT_TRUE(reader.open(dir / "no/such/dir/t.abs"));
  EXPECT_TRUE(reader.open(dir / std::string("a\0b", 3)));
  EXPECT_TRUE(reader.open(dir / "dangling"));  // never creates a file through a link
  EXPECT_FALSE(dir.exists("no"));
  EXPECT_FALSE(dir.exists("a"));
  EXPECT_FALSE(dir.exists("nowhere"));
  EXPECT_FALSE(reader.isOpen());
}

TEST(TapeByteReader, FallsBackToReadingOnlyAndNeverWrites) {
  TapeByteReader reader;
  // The kernel refuses writing here even to root, so only the last fallback is granted.
  ASSERT_FALSE(reader.open("/proc/sys/kernel/ostype"));
  expectSteps(reader, {{'L', false, false}, {'i', false, false}}, "read only");

  TempDir dir;
  dir.write("t", bytes({1, 2, 3}));
  ASSERT_FALSE(reader.open(dir / "t"));
  expectSteps(reader, {{1, false, false}, {2, false, false}, {3, true, false}, {0, true, true}},
              "regular");
  reader.close();
  EXPECT_EQ(dir.read("t"), bytes({1, 2, 3}));
}

TEST(TapeByteReader, ReopeningDropsThePendingByte) {
  TempDir dir;
  dir.write("odd", bytes({1, 2, 3}));
  dir.write("next", bytes({9, 8}));
  TapeByteReader reader;
  ASSERT_FALSE(reader.open(dir / "odd"));
  // A filler 0 is pending, and one handed out would have been beyond the end.
  expectSteps(reader, {{1, false, false}, {2, false, false}, {3, true, false}}, "odd");
  ASSERT_FALSE(reader.open(dir / "next"));
  EXPECT_FALSE(reader.atEnd());
  expectSteps(reader, {{9, false, false}, {8, false, false}, {0, true, true}}, "next");
  ASSERT_FALSE(reader.open(dir / "next"));
  EXPECT_FALSE(reader.beyondEnd());  // what was beyond the end of a file ends with it
}

TEST(TapeByteReader, ReadsOnWhenTheFileGrowsAfterItsEnd) {
  TempDir dir;
  for (const std::string& start : {bytes({1, 2}), bytes({1, 2, 3})}) {
    dir.write("t", start);
    TapeByteReader reader;
    ASSERT_FALSE(reader.open(dir / "t"));
    std::uint8_t byte;
    for (int i = 0; i < 4; ++i)
      ASSERT_FALSE(reader.nextByte(byte));  // past the end, none pending
    ASSERT_TRUE(reader.atEnd());
    dir.write("t", start + bytes({5, 6}));
    // Fillers were handed out before the new bytes, so beyondEnd stays true.
    expectSteps(reader, {{5, false, true}, {6, false, true}, {0, true, true}},
                "grown from " + std::to_string(start.size()));
  }
}

TEST(TapeByteReader, AFailedReadChangesNothing) {
  TapeByteReader reader;
  ASSERT_FALSE(reader.open("/proc/self/mem"));
  std::uint8_t byte = 42;
  EXPECT_TRUE(reader.nextByte(byte));
  EXPECT_TRUE(reader.nextByte(byte));
  EXPECT_EQ(byte, 42);
  EXPECT_FALSE(reader.atEnd());
}

// What is at hand never reaches the byte that shows the end: the last byte of a file of odd
// length, a pending filler (found by fuzzing: once copied from a null pointer), or anything
// beyond the end.
TEST(TapeByteReader, NothingAtHandReachesTheEnd) {
  struct Case {
    const char* what;
    std::string contents;
    std::vector<int> atHandAfterOneByte;  // what bytesAtHand() holds after one nextByte
    std::vector<Step> thenSteps;          // the nextByte calls after consuming all of it
  };
  const Case cases[] = {
      {"even", bytes({1, 2, 3, 4}), {2, 3, 4}, {{0, true, true}}},
      {"odd", bytes({1, 2, 3, 4, 5}), {2, 3, 4}, {{5, true, false}, {0, true, true}}},
      {"one byte", bytes({7}), {}, {{0, true, true}}},
      {"empty", "", {}, {{0, true, true}}},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.write("t", c.contents);
    TapeByteReader reader;
    ASSERT_FALSE(reader.open(dir / "t")) << c.what;
    EXPECT_TRUE(reader.bytesAtHand().empty()) << c.what << ": nothing is read before the first";
    std::uint8_t first;
    ASSERT_FALSE(reader.nextByte(first));
    auto atHand = reader.bytesAtHand();
    EXPECT_EQ(std::vector<int>(atHand.begin(), atHand.end()), c.atHandAfterOneByte) << c.what;
    reader.consume(atHand.size());
    EXPECT_FALSE(reader.atEnd() && !atHand.empty()) << c.what;
    EXPECT_TRUE(reader.bytesAtHand().empty()) << c.what;
    expectSteps(reader, c.thenSteps, c.what);
    EXPECT_TRUE(reader.bytesAtHand().empty()) << c.what << ": nothing beyond the end";
  }
}

// Taking bytes through bytesAtHand and consume must be indistinguishable from calling nextByte,
// whatever the mix of the two and wherever the file and the read-ahead buffer end.
TEST(TapeByteReader, ConsumingIsManyCallsOfNextByte) {
  TempDir dir;
  std::mt19937 random(3);
  for (std::size_t length : {0u, 1u, 2u, 5u, 64u, 999u, 4097u, 65536u + 3u, 3u * 65536u}) {
    std::string contents;
    for (std::size_t i = 0; i < length; ++i)
      contents.push_back(static_cast<char>(random()));
    dir.write("t", contents);
    TapeByteReader bulk, single;
    ASSERT_FALSE(bulk.open(dir / "t"));
    ASSERT_FALSE(single.open(dir / "t"));
    std::size_t handedOut = 0;
    while (handedOut < length + 10) {
      std::vector<std::uint8_t> got;
      auto atHand = bulk.bytesAtHand();
      if (atHand.empty() || random() % 3 == 0) {
        got.resize(1);
        ASSERT_FALSE(bulk.nextByte(got[0]));
      } else {
        std::size_t n = random() % 2 == 0 ? atHand.size() : random() % (atHand.size() + 1);
        got.assign(atHand.begin(), atHand.begin() + static_cast<std::ptrdiff_t>(n));
        bulk.consume(n);
        ASSERT_TRUE(std::equal(got.begin(), got.end(), atHand.begin()))
            << "the bytes at hand moved while they were consumed";
        if (n > 0) {
          ASSERT_FALSE(bulk.atEnd());
        }
      }
      std::vector<std::uint8_t> want(got.size());
      for (auto& byte : want)
        ASSERT_FALSE(single.nextByte(byte));
      ASSERT_EQ(got, want) << "length " << length << " after " << handedOut;
      ASSERT_EQ(bulk.atEnd(), single.atEnd()) << "length " << length << " after " << handedOut;
      ASSERT_EQ(bulk.beyondEnd(), single.beyondEnd()) << "length " << length;
      handedOut += got.size();
    }
    ASSERT_TRUE(single.beyondEnd());
  }
}

}  // namespace
