#include "tapecore/load.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "tapecore/scanner.h"

namespace tapecore {

// Zeroed memory whose pages are touched only when written: a load of a short tape costs little.
template <typename T>
Load::Block<T> Load::zeroed(std::size_t n) {
  std::size_t bytes = n * sizeof(T);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return Block<T>(static_cast<T*>(block), Unmap{bytes});
}

// A run of addresses in the bit tables' terms: the machine words of the tables it falls in, from
// `first` on, its bits in each, and the bits of the addresses where its words differ from those
// the addresses held.
struct Load::RunBits {
  static constexpr std::size_t kMostWords = (63 + kMaxWords + 63) / 64;
  std::uint32_t first;
  std::uint32_t count;
  std::uint64_t head;  // the run's bits in the first machine word,
  std::uint64_t tail;  // and in the last: all bits in those between
  std::uint64_t differ[kMostWords + 1] = {};

  explicit RunBits(AddressRange run)
      : first(run.first / 64),
        count(run.last / 64 - first + 1),
        head(~std::uint64_t{0} << run.first % 64),
        tail(~std::uint64_t{0} >> (63 - run.last % 64)) {}
  // The run's bits in machine word `first + k`.
  std::uint64_t mask(std::uint32_t k) const {
    return (k == 0 ? head : ~std::uint64_t{0}) & (k + 1 == count ? tail : ~std::uint64_t{0});
  }
};

namespace {

// Eight words in a vector register: the compilers' generic vectors, which each target does in
// its own vector instructions or, lacking them, word by word.
using Eight = std::uint16_t __attribute__((vector_size(16)));
using EightBytes = std::uint8_t __attribute__((vector_size(8)));
// Words taken at a time in vector registers.
constexpr std::size_t kEight = 8;

// A record number kept in three bytes: its low 16 bits and its high 8, in two tables, so that a
// record's run of addresses is two plain fills.
struct Numbers {
  std::uint16_t* low;
  std::uint8_t* high;
};

// While no number has passed 65535 the high bytes are all 0 and are not read, so their pages
// are not touched at all.
std::uint32_t getNumber(Numbers numbers, std::uint32_t address, std::uint32_t highest) {
  std::uint32_t low = numbers.low[address];
  return highest > 0xFFFF ? std::uint32_t{numbers.high[address]} << 16 | low : low;
}

// `n` words of `value` from `to` on: eight at a time, the last eight ending at the last word, or
// one by one when they are fewer.
void fillWords(std::uint16_t* to, std::size_t n, std::uint16_t value) {
  if (n < kEight) {
    std::fill_n(to, n, value);
    return;
  }
  Eight eight = Eight{} + value;
  for (std::size_t i = 0; i + kEight < n; i += kEight)
    std::memcpy(to + i, &eight, sizeof eight);
  std::memcpy(to + n - kEight, &eight, sizeof eight);
}

// Numbers only grow, so the high bytes are all still 0 while the numbers stay below 65536, and
// the pages of their table are not touched on a tape of fewer records.
void fillNumber(Numbers numbers, std::uint32_t address, std::size_t n, std::uint32_t number) {
  fillWords(numbers.low + address, n, static_cast<std::uint16_t>(number));
  if (number > 0xFFFF)
    std::fill_n(numbers.high + address, n, static_cast<std::uint8_t>(number >> 16));
}

// Has the system put in place at once the pages of `bytes` bytes from `block` on, which are to
// be written: one call costs less than a fault for each page. Where the system cannot, each page
// is put in place when first written, as it would be anyway.
void prefault(void* block, std::size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  madvise(block, bytes, MADV_POPULATE_WRITE);
#else
  (void)block;
  (void)bytes;
#endif
}

// The lowest `n` bits set, n at most 64.
std::uint64_t lowBits(std::size_t n) {
  return n == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// Sets the bits of `n` addresses from `address` on, a machine word at a time.
void setBits(std::uint64_t* bits, std::uint32_t address, std::size_t n) {
  while (n > 0) {
    std::uint32_t shift = address % 64;
    std::size_t here = std::min<std::size_t>(n, 64 - shift);
    bits[address / 64] |= lowBits(here) << shift;
    address += static_cast<std::uint32_t>(here);
    n -= here;
  }
}

// The bits of `range` in the machine word `block` of a bit table.
std::uint64_t rangeBits(AddressRange range, std::uint32_t block) {
  std::uint64_t bits = ~std::uint64_t{0};
  if (block == range.first / 64) bits &= ~std::uint64_t{0} << range.first % 64;
  if (block == range.last / 64) bits &= ~std::uint64_t{0} >> (63 - range.last % 64);
  return bits;
}

// Calls `take(address)` for each address of `range` whose bit is set, in address order.
template <typename Take>
void forEachBit(const std::uint64_t* bits, AddressRange range, Take take) {
  for (std::uint32_t block = range.first / 64; block <= range.last / 64; ++block) {
    for (std::uint64_t word = bits[block] & rangeBits(range, block); word != 0; word &= word - 1)
      take(block * 64 + static_cast<std::uint32_t>(std::countr_zero(word)));
  }
}

// How many addresses of `range` have their bit set.
std::uint32_t countBits(const std::uint64_t* bits, AddressRange range) {
  std::uint32_t count = 0;
  for (std::uint32_t block = range.first / 64; block <= range.last / 64; ++block)
    count += static_cast<std::uint32_t>(std::popcount(bits[block] & rangeBits(range, block)));
  return count;
}

// The first address at `from` or after whose bit in `bits` is `set`, or kMemoryWords; a machine
// word of the table at a time.
std::uint32_t nextBit(const std::uint64_t* bits, std::uint32_t from, bool set) {
  std::uint64_t flip = set ? 0 : ~std::uint64_t{0};
  std::uint32_t block = from / 64;
  std::uint64_t word = (bits[block] ^ flip) & ~std::uint64_t{0} << from % 64;
  while (word == 0) {
    if (++block == kMemoryWords / 64) return kMemoryWords;
    word = bits[block] ^ flip;
  }
  return block * 64 + static_cast<std::uint32_t>(std::countr_zero(word));
}

// Bit `at` of a set of machine words set where `eight` has bit 0 set, the next bit for bit 1
// and so on to bit 7.
void orEight(std::uint64_t* bits, std::size_t at, std::uint64_t eight) {
  bits[at / 64] |= eight << at % 64;
  if (at % 64 > 64 - kEight) bits[at / 64 + 1] |= eight >> (64 - at % 64);
}

// Words `i` to `i + 7` of a record: from its bytes in file order, high byte first, or from
// numbers. Vectors pass by reference: by value, a target without vector registers would pass
// them otherwise than code built for one, which the compiler warns of.
void takeEight(Eight& words, const std::uint8_t* bytes, std::size_t i) {
  std::memcpy(&words, bytes + 2 * i, sizeof words);
  if constexpr (std::endian::native == std::endian::little) words = words << 8 | words >> 8;
}
void takeEight(Eight& words, const std::uint16_t* numbers, std::size_t i) {
  std::memcpy(&words, numbers + i, sizeof words);
}
std::uint16_t oneWord(const std::uint8_t* bytes, std::size_t i) {
  return makeWord(bytes[2 * i], bytes[2 * i + 1]);
}
std::uint16_t oneWord(const std::uint16_t* numbers, std::size_t i) {
  return numbers[i];
}

// Bit j set where lane j of the two differs: the lanes of the comparison become bytes of 0 or
// 1, and those eight bits by one multiplication.
std::uint64_t differingLanes(const Eight& held, const Eight& loaded) {
  EightBytes differ = __builtin_convertvector(held != loaded, EightBytes) & 1;
  std::uint64_t bits = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, &differ, sizeof bits);
    return bits * 0x0102040810204080u >> 56;
  }
  for (std::size_t j = 0; j < kEight; ++j)
    bits |= std::uint64_t{differ[j]} << j;
  return bits;
}

// Puts `n` words of a record at `out` and returns their sum; with `differ`, sets bit `shift + i`
// there where word i differs from the word `out` held. Eight at a time, the last eight ending at
// the last word and so going over some of the eight before again: those are not added twice,
// and their words held are read before any is written, since a read that overlaps a write
// just made waits for it. Fewer than eight go one by one.
template <typename Source>
std::uint16_t putWords(Source from, std::size_t n, std::uint16_t* out, std::uint64_t* differ,
                       std::size_t shift) {
  std::uint16_t sum = 0;
  if (n < kEight) {
    for (std::size_t i = 0; i < n; ++i) {
      std::uint16_t word = oneWord(from, i);
      if (differ && out[i] != word) orEight(differ, shift + i, 1);
      out[i] = word;
      sum = static_cast<std::uint16_t>(sum + word);
    }
    return sum;
  }
  auto compare = [&](std::size_t at, const Eight& words) {
    Eight held;
    std::memcpy(&held, out + at, sizeof held);
    orEight(differ, shift + at, differingLanes(held, words));
  };
  std::size_t last = n - kEight;
  Eight lastWords;
  takeEight(lastWords, from, last);
  if (differ) compare(last, lastWords);
  Eight sums{};
  std::size_t i = 0;
  for (; i < last; i += kEight) {
    Eight words;
    takeEight(words, from, i);
    if (differ) compare(i, words);
    std::memcpy(out + i, &words, sizeof words);
    sums += words;
  }
  std::memcpy(out + last, &lastWords, sizeof lastWords);
  static constexpr Eight kLane = {0, 1, 2, 3, 4, 5, 6, 7};
  sums += lastWords & (kLane >= static_cast<std::uint16_t>(i - last));
  for (std::size_t j = 0; j < kEight; ++j)
    sum = static_cast<std::uint16_t>(sum + sums[j]);
  return sum;
}

// Where the words of a record come from: its bytes, or its numbers.
const std::uint8_t* wordSource(TapeWords words, std::size_t from) {
  return words.bytes().data() + 2 * from;
}
const std::uint16_t* wordSource(std::span<const std::uint16_t> words, std::size_t from) {
  return words.data() + from;
}

// Sorted, each once. The records of a range are mostly a few, which a plain insertion sorts
// fastest.
void sortOnce(std::vector<std::uint32_t>& records) {
  constexpr std::size_t kFew = 16;
  std::uint32_t* first = records.data();
  std::size_t n = records.size();
  if (n < 2) return;
  if (n > kFew) {
    std::sort(first, first + n);
  } else {
    for (std::size_t i = 1; i < n; ++i) {
      std::uint32_t record = first[i];
      std::size_t j = i;
      for (; j > 0 && first[j - 1] > record; --j)
        first[j] = first[j - 1];
      first[j] = record;
    }
  }
  records.resize(static_cast<std::size_t>(std::unique(first, first + n) - first));
}

// Moves `n` entries from `from` to `to` in the order of the byte of their address at `shift`,
// entries of the same byte in the order they had.
template <typename Entry>
void moveByAddressByte(const Entry* from, std::size_t n, Entry* to, std::uint32_t shift) {
  std::size_t start[257] = {};
  for (std::size_t i = 0; i < n; ++i)
    ++start[(from[i].address >> shift & 0xFF) + 1];
  for (std::size_t byte = 1; byte < 256; ++byte)
    start[byte] += start[byte - 1];
  for (std::size_t i = 0; i < n; ++i)
    to[start[from[i].address >> shift & 0xFF]++] = from[i];
}

}  // namespace

void Load::Unmap::operator()(void* block) const {
  munmap(block, bytes);
}

// The tables one after the other in a mapping of their own, whose parts are all whole pages.
template <typename T>
T* Load::carve(std::uint8_t*& at, std::size_t n) {
  T* table = reinterpret_cast<T*>(at);
  at += n * sizeof(T);
  return table;
}

// The tables in one mapping: one call to map them all, and one to give them back, where a call
// for each costs more than the whole of a short load.
Load::Load(LoadDetail detail) {
  constexpr std::size_t kWordsBytes = kMemoryWords * sizeof(std::uint16_t) + kBitWords * 8;
  constexpr std::size_t kRecordsBytes = kMemoryWords * 3 + 3 * kBitWords * 8;
  bool records = detail == LoadDetail::records;
  tables_ = zeroed<std::uint8_t>(kWordsBytes + (records ? kRecordsBytes : 0));
  std::uint8_t* at = tables_.get();
  words_ = carve<std::uint16_t>(at, kMemoryWords);
  loaded_ = carve<std::uint64_t>(at, kBitWords);
  if (!records) return;
  lastLow_ = carve<std::uint16_t>(at, kMemoryWords);
  lastHigh_ = carve<std::uint8_t>(at, kMemoryWords);
  lastStarts_ = carve<std::uint64_t>(at, kBitWords);
  again_ = carve<std::uint64_t>(at, kBitWords);
  changed_ = carve<std::uint64_t>(at, kBitWords);
  // Room for every entry at once: the pages of it that are not used are never touched.
  firstLoads_ = zeroed<FirstLoad>(kFirstLoadRoom);
}

std::uint32_t Load::loadedBy(std::uint32_t address) const {
  return lastLow_ ? getNumber({lastLow_, lastHigh_}, address, record_) : 0;
}

std::uint32_t Load::firstLoadedBy(std::uint32_t address) const {
  if (firstLow_) return getNumber({firstLow_, firstHigh_}, address, record_);
  if (!isLoaded(address) || firstLoadCount_ == 0) return 0;
  sortFirstLoads();
  FirstLoad* end = firstLoads_.get() + firstLoadCount_;
  FirstLoad* after = std::upper_bound(firstLoads_.get(), end, FirstLoad{address, 0});
  return after == firstLoads_.get() ? 0 : std::prev(after)->record;
}

// The first load of an address names its first record; a later one marks it loaded again, and
// changed where its word differs. Then every address of the run is loaded, by this record last,
// written as its three bytes.
void Load::noteRecords(AddressRange run, const RunBits& bits) {
  if (!firstLow_ && firstLoadCount_ > kMostFirstLoads) keepFirstLoadsInTables();
  for (std::uint32_t k = 0; k < bits.count; ++k) {
    std::uint32_t block = bits.first + k;
    std::uint64_t mask = bits.mask(k);
    std::uint64_t before = loaded_[block] & mask;
    if (before == 0) {
      // All loaded first: the run's addresses in this machine word, one piece.
      std::uint32_t at = std::max(run.first, block * 64);
      noteFirstLoad(at, std::min(run.last, block * 64 + 63) - at + 1);
    } else {
      again_[block] |= before;
      changed_[block] |= bits.differ[k] & before;
      if (before != mask) noteFirstLoads(block, mask & ~before);
    }
    lastStarts_[block] &= ~mask;
    loaded_[block] |= mask;
  }
  fillNumber({lastLow_, lastHigh_}, run.first, run.size(), record_);
  noteLastStart(run.first);
  if (run.last + 1 < kMemoryWords) noteLastStart(run.last + 1);
}

// Each run of `fresh` addresses, bits of the machine word `block` of the tables, loaded first.
void Load::noteFirstLoads(std::uint32_t block, std::uint64_t fresh) {
  while (fresh != 0) {
    auto start = static_cast<std::uint32_t>(std::countr_zero(fresh));
    auto length = static_cast<std::uint32_t>(std::countr_one(fresh >> start));
    noteFirstLoad(block * 64 + start, length);
    fresh &= ~(lowBits(length) << start);
  }
}

void Load::noteFirstLoad(std::uint32_t address, std::size_t n) {
  if (firstLow_) {
    fillNumber({firstLow_, firstHigh_}, address, n, record_);
    return;
  }
  // The last entry is the latest, or after a sort the one of the highest address.
  FirstLoad* latest = firstLoadCount_ > 0 ? &firstLoads_[firstLoadCount_ - 1] : nullptr;
  if (!latest || latest->record != record_ || firstLoadEnd_ != address) {
    firstLoadsSorted_ = !latest || (firstLoadsSorted_ && latest->address < address);
    firstLoads_[firstLoadCount_++] = {address, record_};
  }
  firstLoadEnd_ = static_cast<std::uint32_t>(address + n);
}

// Many entries: the tables take over, filled over the loaded addresses each entry holds, and
// the entries' pages go back to the system.
void Load::keepFirstLoadsInTables() {
  firstTables_ = zeroed<std::uint8_t>(kMemoryWords * 3);
  std::uint8_t* at = firstTables_.get();
  firstLow_ = carve<std::uint16_t>(at, kMemoryWords);
  firstHigh_ = carve<std::uint8_t>(at, kMemoryWords);
  sortFirstLoads();
  for (std::size_t i = 0; i < firstLoadCount_; ++i) {
    std::uint32_t next = i + 1 < firstLoadCount_ ? firstLoads_[i + 1].address : kMemoryWords;
    std::uint32_t at = firstLoads_[i].address;
    std::uint32_t end = std::min(next, nextBit(loaded_, at, false));
    fillNumber({firstLow_, firstHigh_}, at, end - at, firstLoads_[i].record);
  }
  firstLoads_.reset();
  firstLoadCount_ = 0;
}

// The entries come in the order of the records; a lookup needs them in address order. While
// they fill at most half their room, the other half takes them in turn as they are sorted a
// byte of the address at a time; beyond that they are sorted in place.
void Load::sortFirstLoads() const {
  if (firstLoadsSorted_) return;
  FirstLoad* entries = firstLoads_.get();
  std::size_t n = firstLoadCount_;
  if (2 * n <= kFirstLoadRoom) {
    moveByAddressByte(entries, n, entries + n, 0);
    moveByAddressByte(entries + n, n, entries, 8);
  } else {
    std::sort(entries, entries + n);
  }
  firstLoadsSorted_ = true;
}

// Whether any address of the run is loaded.
bool Load::anyLoaded(const RunBits& bits) const {
  std::uint64_t any = 0;
  for (std::uint32_t k = 0; k < bits.count; ++k)
    any |= loaded_[bits.first + k] & bits.mask(k);
  return any != 0;
}

// Where a record's run begins, and where the one it loaded over goes on after it.
void Load::noteLastStart(std::uint32_t address) {
  lastStarts_[address / 64] |= std::uint64_t{1} << address % 64;
}

// Words `from` to `to` of the record at addresses from `address` on, which do not wrap, put in
// place and summed, and their records noted. Only where the run loads an address loaded before
// are the words it held read, so that the pages of the others stay untouched until the new
// words go in.
template <typename Words>
std::uint16_t Load::applyRun(std::uint32_t address, const Words& words, std::size_t from,
                             std::size_t to, std::uint16_t sum) {
  std::size_t n = to - from;
  if (n == 0) return sum;
  std::uint32_t pieces = 1u << address / kPieceWords | 1u << (address + n - 1) / kPieceWords;
  if ((prefaulted_ & pieces) != pieces) prefaultPieces(address, n);
  std::uint16_t* out = words_ + address;
  if (!lastLow_) {
    setBits(loaded_, address, n);
    return static_cast<std::uint16_t>(sum + putWords(wordSource(words, from), n, out, nullptr, 0));
  }
  AddressRange run{address, static_cast<std::uint32_t>(address + n - 1)};
  RunBits bits(run);
  std::uint64_t* differ = anyLoaded(bits) ? bits.differ : nullptr;
  sum = static_cast<std::uint16_t>(sum +
                                   putWords(wordSource(words, from), n, out, differ, address % 64));
  noteRecords(run, bits);
  return sum;
}

// The tables indexed by address, the words' and the last records', are put in place a piece of
// kPieceWords addresses at a time, as the load first reaches each piece.
void Load::prefaultPieces(std::uint32_t address, std::size_t n) {
  for (std::uint32_t piece = address / kPieceWords; piece <= (address + n - 1) / kPieceWords;
       ++piece) {
    if (prefaulted_ >> piece & 1) continue;
    prefaulted_ |= 1u << piece;
    prefault(words_ + piece * kPieceWords, kPieceWords * sizeof words_[0]);
    if (lastLow_) prefault(lastLow_ + piece * kPieceWords, kPieceWords * sizeof lastLow_[0]);
  }
}

template <typename Words>
std::uint16_t Load::applyWords(std::uint16_t address, const Words& words) {
  ++records_;
  record_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(records_, kMostRecordNumber));
  wordsApplied_ += words.size();
  std::size_t beforeWrap = std::min<std::size_t>(words.size(), kMemoryWords - address);
  std::uint16_t sum = applyRun(address, words, 0, beforeWrap, address);
  if (beforeWrap == words.size()) return sum;
  return applyRun(0, words, beforeWrap, words.size(), sum);
}

std::uint16_t Load::apply(std::uint16_t address, TapeWords words) {
  return applyWords(address, words);
}

std::uint16_t Load::apply(std::uint16_t address, std::span<const std::uint16_t> words) {
  return applyWords(address, words);
}

bool Load::sameWords(const Load& other) const {
  return std::memcmp(loaded_, other.loaded_, kBitWords * sizeof(std::uint64_t)) == 0 &&
         std::memcmp(words_, other.words_, kMemoryWords * sizeof(std::uint16_t)) == 0;
}

std::optional<AddressRange> Load::nextRun(std::uint32_t from, bool again) const {
  const std::uint64_t* bits = again ? again_ : loaded_;
  if (!bits || from >= kMemoryWords) return std::nullopt;
  std::uint32_t first = nextBit(bits, from, true);
  if (first == kMemoryWords) return std::nullopt;
  return AddressRange{first, nextBit(bits, first, false) - 1};
}

// The record at the range's first address, then one at each address where the last record
// may change.
template <typename Take>
void Load::forEachLastLoader(AddressRange range, Take take) const {
  if (!lastLow_) {
    take(0);
    return;
  }
  Numbers last{lastLow_, lastHigh_};
  take(getNumber(last, range.first, record_));
  if (range.first == range.last) return;
  forEachBit(lastStarts_, {range.first + 1, range.last},
             [&](std::uint32_t address) { take(getNumber(last, address, record_)); });
}

template <typename Take>
void Load::forEachFirstLoader(AddressRange range, Take take) const {
  if (firstLow_ || firstLoadCount_ == 0) {
    for (std::uint32_t address = range.first; address <= range.last; ++address)
      take(firstLoadedBy(address));
    return;
  }
  sortFirstLoads();
  FirstLoad* end = firstLoads_.get() + firstLoadCount_;
  FirstLoad* entry = std::prev(std::upper_bound(firstLoads_.get(), end, FirstLoad{range.first, 0}));
  for (; entry != end && entry->address <= range.last; ++entry)
    take(entry->record);
}

std::optional<AddressRange> nextLoadedRange(const Load& load, std::uint32_t from) {
  return load.nextRun(from, false);
}

std::optional<AddressRange> nextReloadedRange(const Load& load, std::uint32_t from) {
  return load.nextRun(from, true);
}

std::vector<std::uint32_t> recordsHolding(const Load& load, AddressRange range) {
  std::vector<std::uint32_t> records;
  recordsHolding(load, range, records);
  return records;
}

std::vector<std::uint32_t> recordsFirstAndLast(const Load& load, AddressRange range) {
  std::vector<std::uint32_t> records;
  recordsFirstAndLast(load, range, records);
  return records;
}

void recordsHolding(const Load& load, AddressRange range, std::vector<std::uint32_t>& records) {
  recordsFrom(load, range, false, 0, 2 * kMemoryWords, records);
}

void recordsFirstAndLast(const Load& load, AddressRange range,
                         std::vector<std::uint32_t>& records) {
  recordsFrom(load, range, true, 0, 2 * kMemoryWords, records);
}

namespace {

// The `most` lowest records from `from` on, each once, of those it is handed, in room for twice
// as many: when that is full they are sorted and cut to the lowest `most`, and from then on a
// record above the highest of those cannot be one of them.
class LowestRecords {
 public:
  LowestRecords(std::vector<std::uint32_t>& records, std::uint32_t from, std::size_t most)
      : records_(records), from_(from), most_(most) {
    records_.clear();
  }
  void take(std::uint32_t record) {
    if (record < from_ || record > below_) return;
    // A record's words stand together, so a run of addresses gives it many times in a row.
    if (!records_.empty() && records_.back() == record) return;
    records_.push_back(record);
    if (records_.size() == 2 * most_) keepLowest();
  }
  void keepLowest() {
    sortOnce(records_);
    if (records_.size() < most_) return;
    records_.resize(most_);
    below_ = records_.back() - 1;  // that record is kept already
  }

 private:
  std::vector<std::uint32_t>& records_;
  std::uint32_t from_;
  std::size_t most_;
  std::uint32_t below_ = std::numeric_limits<std::uint32_t>::max();
};

}  // namespace

void recordsFrom(const Load& load, AddressRange range, bool firstToo, std::uint32_t from,
                 std::size_t most, std::vector<std::uint32_t>& records) {
  LowestRecords lowest(records, from, most);
  auto take = [&](std::uint32_t record) { lowest.take(record); };
  if (firstToo) load.forEachFirstLoader(range, take);
  load.forEachLastLoader(range, take);
  lowest.keepLowest();
}

AppliedPart applyPart(Load& load, const TapePart& part) {
  const TapeRecord& record = part.record;
  AppliedPart applied;
  if (part.kind == TapePartKind::record) {
    applied.wordsHeld = record.words.size();
    applied.checksum = load.apply(record.address, record.words);
    applied.checksumError = applied.checksum != record.checksum;
  } else if (part.kind == TapePartKind::cutRecord) {
    RecordReach reach = reachOf(record.count, part.length);
    applied.cut = true;
    applied.wordsHeld = reach.words;
    applied.checksum = load.apply(record.address, record.words.first(reach.words));
  } else {
    return applied;
  }
  applied.applied = true;
  applied.addressHeld = applied.cut ? reachOf(record.count, part.length).address : true;
  return applied;
}

std::uint32_t changedWords(const Load& load, AddressRange range) {
  return load.changed_ ? countBits(load.changed_, range) : 0;
}

}  // namespace tapecore
