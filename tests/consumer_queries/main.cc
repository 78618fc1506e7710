// Asks every query of the installed tapecore the questions its types allow and the six tools
// never ask: ranges loaded in part or not at all, below and above every record, an empty load, a
// load that keeps no records, a range with no address, the last address, more words than memory
// holds, a load that has no room; an empty tape image, and one cut off. Prints each answer that
// is not the one the headers promise, and returns 1 if there is any.
#include <sys/resource.h>
#include <sys/wait.h>
#include <tapecore/byte_reader.h>
#include <tapecore/limits.h>
#include <tapecore/load.h>
#include <tapecore/record.h>
#include <tapecore/scanner.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace {

int failures = 0;

void check(bool holds, const char* what, int line) {
  if (holds) return;
  std::printf("line %d: %s\n", line, what);
  ++failures;
}
#define CHECK(condition) check((condition), #condition, __LINE__)

using tapecore::AddressRange;
using tapecore::Load;
using tapecore::LoadDetail;
using tapecore::RangeRecords;
using Records = std::vector<std::uint32_t>;

Records recordsOf(const Load& load, AddressRange range, RangeRecords which) {
  Records joined;
  auto take = [&](std::span<const std::uint32_t> piece) {
    joined.insert(joined.end(), piece.begin(), piece.end());
  };
  load.forEachRecordPiece(range, which, take);
  return joined;
}

Records holding(const Load& load, AddressRange range) {
  return recordsOf(load, range, RangeRecords::holding);
}

Records firstAndLast(const Load& load, AddressRange range) {
  return recordsOf(load, range, RangeRecords::firstAndLast);
}

// What every query of a load that holds nothing answers, whatever it is asked.
void checkEmpty(const Load& load) {
  CHECK(load.records() == 0 && load.wordsApplied() == 0);
  for (std::uint16_t address : {0, 5, 0177777}) {
    CHECK(!load.isLoaded(address) && load.word(address) == 0);
    CHECK(load.loadedBy(address) == 0 && load.firstLoadedBy(address) == 0);
    CHECK(!load.loadedAgain(address) && !load.changed(address));
  }
  CHECK(!load.nextLoadedRange(0) && !load.nextReloadedRange(0));
  for (AddressRange range : {AddressRange{0, 0177777}, AddressRange{0, 0}, AddressRange{7, 3}}) {
    CHECK(holding(load, range).empty() && firstAndLast(load, range).empty());
    CHECK(load.changedWords(range) == 0);
  }
}

// One record at 5: the ranges around it, in part, not at all, and without an address.
void oneRecordAtFive() {
  Load load(LoadDetail::records);
  CHECK(!load.error());
  checkEmpty(load);
  const std::vector<std::uint16_t> words{7};
  load.apply(5, words);
  CHECK(firstAndLast(load, {0, 10}) == Records{1});
  CHECK(holding(load, {0, 10}) == Records{1});
  CHECK(holding(load, {5, 5}) == Records{1});
  CHECK(holding(load, {0, 4}).empty() && firstAndLast(load, {0, 4}).empty());
  CHECK(holding(load, {6, 0177777}).empty() && firstAndLast(load, {6, 0177777}).empty());
  CHECK(holding(load, {10, 0}).empty() && load.changedWords({10, 0}) == 0);
  CHECK(AddressRange({10, 0}).size() == 0 && AddressRange({0, 0177777}).size() == 65536);
  CHECK(load.firstLoadedBy(4) == 0 && load.firstLoadedBy(5) == 1 && load.firstLoadedBy(6) == 0);
  CHECK(load.loadedBy(0) == 0 && load.loadedBy(5) == 1 && load.loadedBy(0177777) == 0);
  CHECK(load.changedWords({0, 0177777}) == 0);
  CHECK(load.nextLoadedRange(0) == AddressRange({5, 5}));
  CHECK(!load.nextLoadedRange(6) && !load.nextLoadedRange(65536) && !load.nextLoadedRange(70000));
  CHECK(!load.nextReloadedRange(0));
}

// Records that wrap onto address 0 and reach 177777, loaded over in part.
void theEndsOfMemory() {
  Load load(LoadDetail::records);
  const std::vector<std::uint16_t> wrapping{1, 2, 3};  // 177777, 000000, 000001
  const std::vector<std::uint16_t> over{9};
  load.apply(0177777, wrapping);
  load.apply(0, over);
  CHECK(load.nextLoadedRange(0) == AddressRange({0, 1}));
  CHECK(load.nextLoadedRange(2) == AddressRange({0177777, 0177777}));
  CHECK(load.nextReloadedRange(0) == AddressRange({0, 0}));
  CHECK(holding(load, {0177777, 0177777}) == Records{1});
  CHECK(holding(load, {0, 0177777}) == (Records{1, 2}));
  CHECK(firstAndLast(load, {0, 0}) == (Records{1, 2}));
  CHECK(load.changedWords({0, 0}) == 1 && load.changed(0) && !load.changed(1));
  CHECK(load.firstLoadedBy(0) == 1 && load.loadedBy(0) == 2 && load.word(0) == 9);
}

// More words than memory holds load some addresses twice, all as one record.
void moreWordsThanMemory() {
  Load load(LoadDetail::records);
  std::vector<std::uint16_t> words(70000);
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = static_cast<std::uint16_t>(i / 3);
  std::uint32_t sum = 0100;
  for (std::uint16_t word : words)
    sum += word;
  CHECK(load.apply(0100, words) == static_cast<std::uint16_t>(sum));
  CHECK(load.records() == 1 && load.wordsApplied() == 70000);
  CHECK(load.nextLoadedRange(0) == AddressRange({0, 0177777}));
  CHECK(load.word(0100) == static_cast<std::uint16_t>(65536 / 3));
  CHECK(load.nextReloadedRange(0) == AddressRange({0100, 0100 + 70000 - 65536 - 1}));
  CHECK(holding(load, {0, 0177777}) == Records{1});
}

// A load that keeps the words alone names no records and no address loaded again.
void wordsAlone() {
  Load load(LoadDetail::words);
  const std::vector<std::uint16_t> words{1, 2};
  load.apply(5, words);
  load.apply(5, words);
  CHECK(load.isLoaded(6) && load.word(6) == 2);
  CHECK(load.loadedBy(5) == 0 && load.firstLoadedBy(5) == 0 && !load.loadedAgain(5));
  CHECK(holding(load, {0, 10}).empty() && firstAndLast(load, {0, 10}).empty());
  CHECK(!load.nextReloadedRange(0) && load.changedWords({0, 10}) == 0);
  Load other(LoadDetail::records);
  other.apply(5, words);
  CHECK(load.sameWords(other) && other.sameWords(load));
}

// A load without room for its tables says so, loads nothing and answers as an empty one; the
// sanitizers' own reservations would not survive the limit, so a sanitized build skips it.
#if defined(__SANITIZE_ADDRESS__)
#define TAPE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TAPE_SANITIZED 1
#endif
#endif
void noRoom() {
#ifdef TAPE_EMULATED
  std::puts(
      "a load without room: not tried under qemu-user, which reserves the program's address "
      "space before any limit");
#elif !defined(TAPE_SANITIZED)
  pid_t child = fork();
  if (child == 0) {
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    rlimit tight{static_cast<rlim_t>(64) << 20, limit.rlim_max};
    setrlimit(RLIMIT_AS, &tight);
    static void* taken[4096];  // what the limit leaves, taken up first
    for (void*& block : taken)
      block = std::malloc(64 << 10);
    Load load(LoadDetail::records);
    const std::vector<std::uint16_t> words{1, 2};
    bool holds = load.error() == std::errc::not_enough_memory && load.apply(3, words) == 6;
    holds = holds && load.records() == 0 && !load.isLoaded(3) && !load.nextLoadedRange(0);
    holds = holds && holding(load, {0, 0177777}).empty();
    _exit(holds ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
#endif
}

// The record format's answers at its limits.
void recordLimits() {
  CHECK(tapecore::recordLength(tapecore::kMaxWords) == tapecore::kMaxRecordLength);
  CHECK(tapecore::formatOctal6(0777777) == "777777" && tapecore::formatOctal6(0) == "000000");
  CHECK(tapecore::leadingZeros({}) == 0);
  tapecore::RecordReach none = tapecore::reachOf(255, 0);
  CHECK(!none.delimiter && !none.address && none.words == 0 && !none.whole);
  tapecore::RecordReach all = tapecore::reachOf(255, ~std::uint64_t{0});
  CHECK(all.whole && all.words == 255);
  CHECK(tapecore::wrapsAround(0177777, 2) && !tapecore::wrapsAround(0177777, 1));
}

// A tape image on disk, removed when done.
struct TapeFile {
  std::string path;
  explicit TapeFile(const std::vector<std::uint8_t>& bytes) {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/consumer_queries.XXXXXX";
    int fd = mkstemp(path.data());
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::perror("consumer_queries");
    close(fd);
  }
  ~TapeFile() { unlink(path.c_str()); }
};

// The parts of an image, each applied: an empty one has only its end; one cut off inside its
// address loads nothing, but counts.
void scannedImages() {
  for (const std::vector<std::uint8_t>& bytes :
       {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0, 0, 3, 0, 1}}) {
    TapeFile file(bytes);
    tapecore::TapeByteReader reader;
    CHECK(!reader.open(file.path));
    tapecore::TapeScanner scanner(reader);
    Load load(LoadDetail::records);
    tapecore::TapePart part;
    int parts = 0;
    do {
      CHECK(!scanner.next(part));
      tapecore::AppliedPart applied = tapecore::applyPart(load, part);
      CHECK(applied.applied == (part.kind == tapecore::TapePartKind::cutRecord));
      CHECK(!applied.addressHeld && applied.wordsHeld == 0);
    } while (part.kind != tapecore::TapePartKind::end && ++parts < 10);
    CHECK(part.kind == tapecore::TapePartKind::end);
    CHECK(load.records() == (bytes.empty() ? 0u : 1u) && !load.nextLoadedRange(0));
    CHECK(!scanner.next(part) && part.kind == tapecore::TapePartKind::end);
  }
}

}  // namespace

int main() {
  oneRecordAtFive();
  theEndsOfMemory();
  moreWordsThanMemory();
  wordsAlone();
  noRoom();
  recordLimits();
  scannedImages();
  if (failures == 0) std::printf("every answer as promised\n");
  return failures == 0 ? 0 : 1;
}
