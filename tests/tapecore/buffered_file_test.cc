#include "tapecore/buffered_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tapecore/byte_reader.h"
#include "tests/support/temp_dir.h"

namespace {

using tapecore::InputFile;
using tapecore::OutputFile;
using testing_support::TempDir;

// The next byte as a caller takes it from the buffer, or -1 at the end of the file or after a
// failed read.
int nextByte(InputFile& in) {
  if (in.buffered() == 0 && (in.fill(1) || in.buffered() == 0)) return -1;
  int byte = in.data()[0];
  in.consume(1);
  return byte;
}

std::string readAll(InputFile& in) {
  std::string bytes;
  for (int byte; (byte = nextByte(in)) >= 0;)
    bytes.push_back(static_cast<char>(byte));
  return bytes;
}

TEST(InputFile, ReadsEveryByteAcrossBufferRefills) {
  TempDir dir;
  std::string contents;
  for (std::size_t i = 0; i < 3 * InputFile::kBufferSize + 5; ++i)
    contents.push_back(static_cast<char>(i * 7 % 251));
  dir.write("big", contents);
  InputFile in;
  ASSERT_FALSE(in.open(dir / "big"));
  EXPECT_EQ(readAll(in), contents);
  EXPECT_FALSE(in.error());
  EXPECT_EQ(nextByte(in), -1);  // and stays at the end
}

// A short file gets a short buffer; what it grows by after its end is still read, all of it.
TEST(InputFile, AShortFileThatGrowsIsReadOn) {
  TempDir dir;
  dir.write("f", "abc");
  InputFile in;
  ASSERT_FALSE(in.open(dir / "f"));
  EXPECT_EQ(readAll(in), "abc");
  std::string more;
  for (std::size_t i = 0; i < 2 * InputFile::kBufferSize + 1; ++i)
    more.push_back(static_cast<char>('a' + i % 26));
  dir.write("f", "abc" + more);
  EXPECT_EQ(readAll(in), more);
}

TEST(InputFile, FillKeepsWhatIsBufferedAndStopsAtTheEnd) {
  TempDir dir;
  dir.write("f", "abcdef");
  InputFile in;
  ASSERT_FALSE(in.open(dir / "f"));
  ASSERT_EQ(nextByte(in), 'a');
  ASSERT_FALSE(in.fill(100));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(in.data()), in.buffered()), "bcdef");
}

TEST(InputFile, RefusesWhatCannotBeRead) {
  TempDir dir;
  InputFile in;
  EXPECT_TRUE(in.open(dir.path()));       // a directory
  EXPECT_TRUE(in.open(dir / "missing"));  // no such file
  EXPECT_TRUE(in.open(dir / "no/such/dir/file"));
  EXPECT_TRUE(in.open(std::string("a\0b", 3)));  // the host never sees such a name
  EXPECT_FALSE(in.isOpen());
}

TEST(InputFile, ReportsAFailedReadApartFromTheEnd) {
  InputFile in;
  ASSERT_FALSE(in.open("/proc/self/mem"));  // offset 0 is never mapped: the read fails
  EXPECT_EQ(nextByte(in), -1);
  EXPECT_TRUE(in.error());
}

// The zeros of a hole are skipped unread, in whole pages and no further than asked, up to the
// data or the end of the file; what follows reads as it would have. Data, buffered bytes and
// files that are not regular are never skipped.
TEST(InputFile, SkipsTheHolesOfASparseFileOnly) {
  constexpr std::uint64_t kHole = 1 << 20, kAll = ~std::uint64_t{0};
  TempDir dir;
  if (!testing_support::writeSparseFile(dir / "sparse", kHole + 3, {{kHole, "abc"}}))
    GTEST_SKIP() << "the file system of " << dir.path() << " keeps no holes";
  InputFile in;
  ASSERT_FALSE(in.open(dir / "sparse"));
  EXPECT_EQ(in.skipHole(4095), 0u);
  EXPECT_EQ(in.skipHole(10000), 8192u);
  EXPECT_EQ(in.skipHole(kAll), kHole - 8192);
  EXPECT_EQ(in.skipHole(kAll), 0u);  // at the data
  EXPECT_EQ(readAll(in), "abc");

  // Data at the start, then a hole to an end that is no page's: the last bytes are read.
  testing_support::writeSparseFile(dir / "tail", kHole + 5, {{0, "x"}});
  ASSERT_FALSE(in.open(dir / "tail"));
  EXPECT_EQ(in.skipHole(kAll), 0u);
  ASSERT_EQ(nextByte(in), 'x');
  EXPECT_EQ(in.skipHole(kAll), 0u);  // bytes are buffered
  in.consume(in.buffered());
  EXPECT_EQ(in.skipHole(kAll), kHole - InputFile::kBufferSize);
  EXPECT_EQ(readAll(in), std::string(5, '\0'));

  dir.write("dense", std::string(4 * InputFile::kBufferSize, '\0'));
  for (const std::string& name : {dir / "dense", std::string("/dev/zero")}) {
    ASSERT_FALSE(in.open(name));
    ASSERT_FALSE(in.fill(1));
    in.consume(in.buffered());
    EXPECT_EQ(in.skipHole(kAll), 0u) << name;
  }
}

TEST(OutputFile, CreatesOrCutsToExactlyWhatWasWritten) {
  TempDir dir;
  dir.write("old", std::string(1000, 'x'));
  for (const char* name : {"old", "new"}) {
    OutputFile out;
    ASSERT_FALSE(out.open(dir / name));
    out.write("abc", 3);
    out.put('\0');
    out.put('\n');
    ASSERT_FALSE(out.close());
    EXPECT_EQ(dir.read(name), std::string("abc\0\n", 5)) << name;
  }
}

TEST(OutputFile, RefusesTheFileItMustNotBeWithoutCuttingIt) {
  TempDir dir;
  dir.write("tape", "precious");
  ASSERT_EQ(symlink((dir / "tape").c_str(), (dir / "soft").c_str()), 0);
  ASSERT_EQ(link((dir / "tape").c_str(), (dir / "hard").c_str()), 0);
  InputFile tape;
  ASSERT_FALSE(tape.open(dir / "tape"));
  auto identity = tapecore::identityOf(tape.descriptor());
  std::string base = dir.path().substr(dir.path().rfind('/') + 1);
  for (const std::string& name :
       {std::string("tape"), std::string("./tape"), "../" + base + "/tape", std::string("soft"),
        std::string("hard")}) {
    OutputFile out;
    EXPECT_EQ(out.open(dir / name, {identity}), tapecore::sameFileError()) << name;
    EXPECT_FALSE(out.isOpen());
  }
  OutputFile other;
  EXPECT_FALSE(other.open(dir / "other", {identity}));
  EXPECT_EQ(dir.read("tape"), "precious");
}

TEST(OutputFile, RefusesNamesThatCannotBeWritten) {
  TempDir dir;
  OutputFile out;
  EXPECT_TRUE(out.open(""));
  EXPECT_TRUE(out.open(dir.path()));
  EXPECT_TRUE(out.open(dir / "no/such/dir/file"));
  EXPECT_TRUE(out.open(dir / std::string("a\0b", 3)));
  EXPECT_FALSE(dir.exists("a"));  // the name was not cut short at the NUL
}

TEST(OutputFile, AWriteFailureSticksAndIsReportedAtClose) {
  OutputFile out;
  ASSERT_FALSE(out.open("/dev/full"));
  out.write("abc", 3);
  EXPECT_FALSE(out.error());  // still in the buffer
  EXPECT_EQ(out.flush(), std::errc::no_space_on_device);
  out.write("more", 4);
  EXPECT_EQ(out.error(), std::errc::no_space_on_device);
  EXPECT_EQ(out.close(), std::errc::no_space_on_device);
}

// Through the first buffer, its growth and the larger one: writes of a third of a buffer, bytes
// put one by one and the largest room that may be reserved.
TEST(OutputFile, LargeWritesAndReservedRoomArriveInOrder) {
  TempDir dir;
  std::string expected;
  OutputFile out;
  ASSERT_FALSE(out.open(dir / "f"));
  std::string block(OutputFile::kFirstBufferSize / 3 + 1, 'b');
  for (int i = 0; expected.size() < OutputFile::kGrowAfter + 3 * OutputFile::kBufferSize; ++i) {
    out.write(block.data(), block.size());
    std::uint8_t* room = out.reserve(OutputFile::kMaxReserve);
    room[0] = 'r';
    room[1] = static_cast<std::uint8_t>('0' + i % 10);
    out.commit(room + 2);
    out.put('p');
    expected += block + "r" + std::to_string(i % 10) + "p";
  }
  ASSERT_FALSE(out.close());
  EXPECT_EQ(dir.read("f"), expected);
}

// A caller that asks for more room, commits past it or consumes more than is buffered or at hand
// is stopped in a debug build, before it writes or reads outside the buffer.
// Without memory for a buffer a file fails with a value, never by an exception: a read with
// not_enough_memory, an output at once and at its close, whatever is written and reserved.
// The memory is used up in a child under a limit, which the sanitizers' own reservations would
// not survive.
// Where the pieces of memory that a starved child takes go, so that the compiler keeps them.
void* volatile gStarvedPiece = nullptr;

TEST(BufferedFileDeathTest, NoMemoryForABufferIsAFailure) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizers need more memory than the limit leaves";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  GTEST_SKIP() << "the sanitizers need more memory than the limit leaves";
#endif
#endif
#ifdef TAPE_EMULATED
  GTEST_SKIP() << "qemu-user reserves the program's address space before any limit";
#endif
  TempDir dir;
  dir.write("t", "abc");
  std::string path = dir / "t";
  auto starved = [&] {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    rlimit tight{static_cast<rlim_t>(256) << 20, limit.rlim_max};
    setrlimit(RLIMIT_AS, &tight);
    // What the limit leaves, used up in ever smaller pieces, so that no buffer finds room
    // wherever the heap ended.
    for (std::size_t size = 16 << 10; size >= 16; size /= 4) {
      for (void* piece = std::malloc(size); piece != nullptr; piece = std::malloc(size))
        gStarvedPiece = piece;
    }
    InputFile in;
    bool holds = !in.open(path) && in.fill(1) == std::errc::not_enough_memory;
    OutputFile out;
    out.attach(open("/dev/null", O_WRONLY));
    for (int i = 0; i < 100000; ++i)
      out.put('x');
    std::uint8_t* room = out.reserve(OutputFile::kMaxReserve);
    room[OutputFile::kMaxReserve - 1] = 'y';
    out.commit(room + OutputFile::kMaxReserve);
    holds = holds && out.error() == std::errc::not_enough_memory;
    holds = holds && out.close() == std::errc::not_enough_memory;
    std::_Exit(holds ? 0 : 1);
  };
  EXPECT_EXIT(starved(), ::testing::ExitedWithCode(0), "");
}

TEST(BufferedFileDeathTest, CallersCannotOverrunTheBuffers) {
#ifdef NDEBUG
  GTEST_SKIP() << "the checks are asserts, which this build leaves out";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  dir.write("t", "abcd");
  EXPECT_DEATH(
      {
        OutputFile out;
        out.attach(::open("/dev/null", O_WRONLY));
        out.reserve(OutputFile::kMaxReserve + 1);
      },
      "kMaxReserve");
  EXPECT_DEATH(
      {
        OutputFile out;
        out.attach(::open("/dev/null", O_WRONLY));
        std::uint8_t* room = out.reserve(8);
        out.commit(room + OutputFile::kBufferSize + 1);
      },
      "capacity_");
  EXPECT_DEATH(
      {
        InputFile in;
        if (in.open(dir / "t") || in.fill(4)) return;
        in.consume(5);
      },
      "buffered");
  EXPECT_DEATH(
      {
        tapecore::TapeByteReader reader;
        std::uint8_t byte;
        if (reader.open(dir / "t") || reader.nextByte(byte)) return;
        reader.consume(reader.bytesAtHand().size() + 1);
      },
      "bytesAtHand");
#endif
}

}  // namespace
