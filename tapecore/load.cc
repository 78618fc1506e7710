#include "tapecore/load.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "tapecore/load_index.h"
#include "tapecore/scanner.h"

namespace tapecore {
namespace {

using index::kBitWords;
using index::Numbers;

// ---- The words: a record's words put in place, summed, and compared with those they replace.

// Eight words in a vector register: the compilers' generic vectors, which each target does in
// its own vector instructions. A target without them (i386 as Debian builds it) would do each
// lane on its own, slower than words taken one by one, so there the words go one by one.
using Eight = std::uint16_t __attribute__((vector_size(16)));
using EightBytes = std::uint8_t __attribute__((vector_size(8)));
constexpr std::size_t kLanes = 8;
#if defined(__SSE2__) || defined(__ARM_NEON) || defined(__ALTIVEC__) || defined(__VEC__) || \
    defined(__riscv_vector) || defined(__loongarch_sx)
constexpr bool kVectorRegisters = true;
#else
constexpr bool kVectorRegisters = false;
#endif

// Bit `at` of a set of machine words set where `eight` has bit 0 set, the next bit for bit 1
// and so on to bit 7.
void orEight(std::uint64_t* bits, std::size_t at, std::uint64_t eight) {
  bits[at / 64] |= eight << at % 64;
  if (at % 64 > 64 - kLanes) bits[at / 64 + 1] |= eight >> (64 - at % 64);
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
  for (std::size_t j = 0; j < kLanes; ++j)
    bits |= std::uint64_t{differ[j]} << j;
  return bits;
}

// Puts `n` words one by one; where the machine words of `differ` are, its bits for 32 words at
// a time are gathered in a register of the machine's own width.
template <typename Source>
std::uint16_t putWordByWord(Source from, std::size_t n, std::uint16_t* out, std::uint64_t* differ,
                            std::size_t shift) {
  std::uint16_t sum = 0;
  if (!differ) {
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = oneWord(from, i);
      sum = static_cast<std::uint16_t>(sum + out[i]);
    }
    return sum;
  }
  for (std::size_t i = 0; i < n;) {
    std::size_t end = std::min(n, i + 32);
    std::uint32_t bits = 0;
    for (std::size_t j = i; j < end; ++j) {
      std::uint16_t word = oneWord(from, j);
      bits |= std::uint32_t{out[j] != word} << (j - i);
      out[j] = word;
      sum = static_cast<std::uint16_t>(sum + word);
    }
    if (bits != 0) {
      std::size_t at = shift + i;
      differ[at / 64] |= std::uint64_t{bits} << at % 64;
      if (at % 64 > 32) differ[at / 64 + 1] |= std::uint64_t{bits} >> (64 - at % 64);
    }
    i = end;
  }
  return sum;
}

// Puts `n` words of a record at `out` and returns their sum; with `differ`, sets bit `shift + i`
// there where word i differs from the word `out` held. Eight at a time, the last eight ending at
// the last word and so going over some of the eight before again: those are not added twice,
// and their words held are read before any is written, since a read that overlaps a write
// just made waits for it. Fewer than eight go one by one.
template <typename Source>
std::uint16_t putWords(Source from, std::size_t n, std::uint16_t* out, std::uint64_t* differ,
                       std::size_t shift) {
  if (!kVectorRegisters || n < kLanes) return putWordByWord(from, n, out, differ, shift);
  auto compare = [&](std::size_t at, const Eight& words) {
    Eight held;
    std::memcpy(&held, out + at, sizeof held);
    orEight(differ, shift + at, differingLanes(held, words));
  };
  std::size_t last = n - kLanes;
  Eight lastWords;
  takeEight(lastWords, from, last);
  if (differ) compare(last, lastWords);
  Eight sums{};
  std::size_t i = 0;
  for (; i < last; i += kLanes) {
    Eight words;
    takeEight(words, from, i);
    if (differ) compare(i, words);
    std::memcpy(out + i, &words, sizeof words);
    sums += words;
  }
  std::memcpy(out + last, &lastWords, sizeof lastWords);
  static constexpr Eight kLane = {0, 1, 2, 3, 4, 5, 6, 7};
  sums += lastWords & (kLane >= static_cast<std::uint16_t>(i - last));
  std::uint16_t sum = 0;
  for (std::size_t j = 0; j < kLanes; ++j)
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

// `n` words of `value` from `to` on: eight at a time, the last eight ending at the last word, or
// one by one when they are fewer.
void fillWords(std::uint16_t* to, std::size_t n, std::uint16_t value) {
  if (!kVectorRegisters || n < kLanes) {
    std::fill_n(to, n, value);
    return;
  }
  Eight eight = Eight{} + value;
  for (std::size_t i = 0; i + kLanes < n; i += kLanes)
    std::memcpy(to + i, &eight, sizeof eight);
  std::memcpy(to + n - kLanes, &eight, sizeof eight);
}

void fillNumbers(Numbers numbers, AddressRange run, std::uint32_t number) {
  fillWords(numbers.low + run.first, run.size(), static_cast<std::uint16_t>(number));
  if (number > 0xFFFF)
    std::fill_n(numbers.high + run.first, run.size(), static_cast<std::uint8_t>(number >> 16));
}

// ---- The bits: which addresses are loaded, loaded again, and changed.

// Sets the bits of `n` addresses from `address` on, a machine word at a time.
void setBits(std::uint64_t* bits, std::uint32_t address, std::size_t n) {
  while (n > 0) {
    std::uint32_t shift = address % 64;
    std::size_t here = std::min<std::size_t>(n, 64 - shift);
    bits[address / 64] |= index::lowBits(here) << shift;
    address += static_cast<std::uint32_t>(here);
    n -= here;
  }
}

// How many addresses of `range` (not empty) have their bit set.
std::uint32_t countBits(const std::uint64_t* bits, AddressRange range) {
  std::uint32_t count = 0;
  for (std::uint32_t block = range.first / 64u; block <= range.last / 64u; ++block)
    count +=
        static_cast<std::uint32_t>(std::popcount(bits[block] & index::rangeBits(range, block)));
  return count;
}

// The first address at `from` or after whose bit in `bits` is `set`, or kMemoryWords; a machine
// word of the table at a time.
std::uint32_t nextBit(const std::uint64_t* bits, std::uint32_t from, bool set) {
  std::uint64_t flip = set ? 0 : ~std::uint64_t{0};
  std::uint32_t block = from / 64;
  std::uint64_t word = (bits[block] ^ flip) & ~std::uint64_t{0} << from % 64;
  while (word == 0) {
    if (++block == kBitWords) return kMemoryWords;
    word = bits[block] ^ flip;
  }
  return block * 64 + static_cast<std::uint32_t>(std::countr_zero(word));
}

// A run of addresses (of one record, none past 177777) in the bit tables' terms: the machine
// words of the tables it falls in, from `first` on, its bits in each, and the bits of the
// addresses where its words differ from those the addresses held.
struct RunBits {
  static constexpr std::size_t kMaxBitWords = (63 + kMaxWords + 63) / 64;
  std::uint32_t first;
  std::uint32_t count;
  std::uint64_t head;  // the run's bits in the first machine word,
  std::uint64_t tail;  // and in the last: all bits in those between
  std::uint64_t differ[kMaxBitWords + 1] = {};

  explicit RunBits(AddressRange run)
      : first(run.first / 64u),
        count(run.last / 64u - first + 1),
        head(~std::uint64_t{0} << run.first % 64),
        tail(~std::uint64_t{0} >> (63 - run.last % 64)) {}
  // The run's bits in machine word `first + k`.
  std::uint64_t mask(std::uint32_t k) const {
    return (k == 0 ? head : ~std::uint64_t{0}) & (k + 1 == count ? tail : ~std::uint64_t{0});
  }
};

// ---- The records of a range.

// Sorted, each once. The records of a range are mostly a few, which a plain insertion sorts
// fastest. Returns how many are left.
std::size_t sortOnce(std::uint32_t* first, std::size_t n) {
  constexpr std::size_t kFew = 16;
  if (n < 2) return n;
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
  return static_cast<std::size_t>(std::unique(first, first + n) - first);
}

// The lowest records from `from` on (at least 1), as many as half of `room` holds, each once, of
// those it is handed: when the room is full they are sorted and cut to the lowest half, and
// from then on a record above the highest of those cannot be one of them.
class LowestRecords {
 public:
  LowestRecords(std::span<std::uint32_t> room, std::uint32_t from)
      : room_(room.data()), piece_(room.size() / 2), from_(std::max<std::uint32_t>(from, 1)) {}
  void take(std::uint32_t record) {
    if (record < from_ || record > below_) return;
    // A record's words stand together, so a run of addresses gives it many times in a row.
    if (size_ > 0 && room_[size_ - 1] == record) return;
    room_[size_++] = record;
    if (size_ == 2 * piece_) keepLowest();
  }
  // The lowest, in increasing order.
  std::span<const std::uint32_t> lowest() {
    keepLowest();
    return {room_, size_};
  }

 private:
  void keepLowest() {
    size_ = sortOnce(room_, size_);
    if (size_ < piece_) return;
    size_ = piece_;
    below_ = room_[piece_ - 1] - 1;  // that record is kept already
  }

  std::uint32_t* room_;
  std::size_t piece_;
  std::uint32_t from_;
  std::uint32_t below_ = std::numeric_limits<std::uint32_t>::max();
  std::size_t size_ = 0;
};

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

AddressRange rangeOf(std::uint32_t first, std::uint32_t last) {
  return {static_cast<std::uint16_t>(first), static_cast<std::uint16_t>(last)};
}

}  // namespace

// ---- The load's state: its counts and its tables, in one mapping of the system's.

// The tables one after the other in pages mapped from the system, which come zeroed and cost no
// memory until written (the allocator would clear a table it carves from its heap, page by
// page), and the state after them: one call to map them all and one to give them back, where a
// call for each costs more than the whole of a short load. Each table is whole pages.
struct Load::State {
  static constexpr std::size_t kWordsBytes = kMemoryWords * sizeof(std::uint16_t) + kBitWords * 8;
  // The last and the first records in three bytes each, four bit tables (where each changes,
  // the addresses loaded again and changed), the first records' slots and their crowded words.
  static constexpr std::size_t kSlotsBytes = kBitWords * sizeof(index::FirstLoads::Slots);
  static constexpr std::size_t kCrowdedBytes = 4096;  // a page, for kBitWords / 8 bytes
  static constexpr std::size_t kRecordsBytes =
      2 * kMemoryWords * 3 + 4 * kBitWords * 8 + kSlotsBytes + kCrowdedBytes;
  // Which pieces of kPieceWords addresses of the tables indexed by address are in place.
  static constexpr std::uint32_t kPieceWords = 16384;

  std::size_t bytes;      // of the whole mapping
  std::uint16_t* memory;  // the words loaded
  std::uint64_t* loaded;
  bool keepsRecords;
  std::uint64_t* again = nullptr;
  std::uint64_t* changed = nullptr;
  index::LastLoads last{nullptr, {}};
  index::FirstLoads first{nullptr, nullptr, nullptr, {}};
  std::uint32_t prefaulted = 0;
  std::uint64_t records = 0;
  std::uint64_t wordsApplied = 0;
  std::uint32_t record = 0;  // the number of the record being applied, as kept

  static State* map(LoadDetail detail);
  template <typename Words>
  std::uint16_t apply(std::uint16_t address, const Words& words);
  template <typename Words>
  [[gnu::noinline]] std::uint16_t applyLong(std::uint16_t address, const Words& words);
  template <typename Words>
  std::uint16_t applyRun(std::uint32_t address, const Words& words, std::size_t from, std::size_t n,
                         std::uint16_t sum);
  void prefaultPieces(std::uint32_t address, std::size_t n);
  bool anyLoaded(const RunBits& bits) const;
  void noteBits(AddressRange run, const RunBits& bits);
  void noteFirstLoads(std::uint32_t block, std::uint64_t fresh);
};

namespace {

template <typename T>
T* carve(std::uint8_t*& at, std::size_t n) {
  T* table = reinterpret_cast<T*>(at);
  at += n * sizeof(T);
  return table;
}

}  // namespace

Load::State* Load::State::map(LoadDetail detail) {
  bool records = detail == LoadDetail::records;
  std::size_t tables = kWordsBytes + (records ? kRecordsBytes : 0);
  std::size_t bytes = tables + sizeof(State);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  std::uint8_t* at = static_cast<std::uint8_t*>(block);
  State* state = new (at + tables) State{bytes, nullptr, nullptr, records};
  state->memory = carve<std::uint16_t>(at, kMemoryWords);
  state->loaded = carve<std::uint64_t>(at, kBitWords);
  if (!records) return state;
  Numbers last{carve<std::uint16_t>(at, kMemoryWords), carve<std::uint8_t>(at, kMemoryWords)};
  state->last = index::LastLoads(carve<std::uint64_t>(at, kBitWords), last);
  Numbers first{carve<std::uint16_t>(at, kMemoryWords), carve<std::uint8_t>(at, kMemoryWords)};
  std::uint64_t* firstStarts = carve<std::uint64_t>(at, kBitWords);
  auto* slots = carve<index::FirstLoads::Slots>(at, kBitWords);
  auto* crowded = reinterpret_cast<std::uint64_t*>(at);
  at += kCrowdedBytes;
  state->first = index::FirstLoads(firstStarts, slots, crowded, first);
  state->again = carve<std::uint64_t>(at, kBitWords);
  state->changed = carve<std::uint64_t>(at, kBitWords);
  return state;
}

// A record's words in runs that do not wrap, of at most kMaxWords each: one run for a record of
// the format that does not wrap, two for one that does.
template <typename Words>
std::uint16_t Load::State::apply(std::uint16_t address, const Words& words) {
  ++records;
  record = static_cast<std::uint32_t>(std::min<std::uint64_t>(records, kMaxRecordNumber));
  wordsApplied += words.size();
  std::size_t n = words.size();
  if (n > kMaxWords) return applyLong(address, words);
  std::size_t beforeWrap = std::min<std::size_t>(n, kMemoryWords - address);
  if (beforeWrap == n) return n == 0 ? address : applyRun(address, words, 0, n, address);
  std::uint16_t sum = applyRun(address, words, 0, beforeWrap, address);
  return applyRun(0, words, beforeWrap, n - beforeWrap, sum);
}

// More words than a record of the format holds, in runs of kMaxWords, apart from the common
// case so that it costs that case nothing.
template <typename Words>
std::uint16_t Load::State::applyLong(std::uint16_t address, const Words& words) {
  std::uint16_t sum = address;
  for (std::size_t from = 0; from < words.size();) {
    std::uint32_t at = (address + from) % kMemoryWords;
    std::size_t n = std::min({words.size() - from, kMaxWords, std::size_t{kMemoryWords - at}});
    sum = applyRun(at, words, from, n, sum);
    from += n;
  }
  return sum;
}

// Words `from` to `from + n` of the record at addresses from `address` on: the words put in
// place and summed, the bits of the addresses, and the last records. Only where the run loads an
// address loaded before are the words it held compared, so that the pages of the others stay
// untouched until the new words go in.
template <typename Words>
std::uint16_t Load::State::applyRun(std::uint32_t address, const Words& words, std::size_t from,
                                    std::size_t n, std::uint16_t sum) {
  std::uint32_t pieces = 1u << address / kPieceWords | 1u << (address + n - 1) / kPieceWords;
  if ((prefaulted & pieces) != pieces) prefaultPieces(address, n);
  std::uint16_t* out = memory + address;
  if (!keepsRecords) {
    setBits(loaded, address, n);
    return static_cast<std::uint16_t>(sum + putWords(wordSource(words, from), n, out, nullptr, 0));
  }
  AddressRange run = rangeOf(address, static_cast<std::uint32_t>(address + n - 1));
  RunBits bits(run);
  std::uint64_t* differ = anyLoaded(bits) ? bits.differ : nullptr;
  sum = static_cast<std::uint16_t>(sum +
                                   putWords(wordSource(words, from), n, out, differ, address % 64));
  noteBits(run, bits);
  last.note(run, record, [](Numbers numbers, AddressRange filled, std::uint32_t number) {
    fillNumbers(numbers, filled, number);
  });
  return sum;
}

// The tables indexed by address, the words' and the last records', are put in place a piece of
// kPieceWords addresses at a time, as the load first reaches each piece.
void Load::State::prefaultPieces(std::uint32_t address, std::size_t n) {
  for (std::uint32_t piece = address / kPieceWords; piece <= (address + n - 1) / kPieceWords;
       ++piece) {
    if (prefaulted >> piece & 1) continue;
    prefaulted |= 1u << piece;
    prefault(memory + piece * kPieceWords, kPieceWords * sizeof memory[0]);
    if (keepsRecords)
      prefault(last.lowTable() + piece * kPieceWords, kPieceWords * sizeof(std::uint16_t));
  }
}

// Whether any address of the run is loaded.
bool Load::State::anyLoaded(const RunBits& bits) const {
  std::uint64_t any = 0;
  for (std::uint32_t k = 0; k < bits.count; ++k)
    any |= loaded[bits.first + k] & bits.mask(k);
  return any != 0;
}

// An address loaded before is loaded again, and changed where its word differs; the others are
// loaded first, by this record. Then every address of the run is loaded.
void Load::State::noteBits(AddressRange run, const RunBits& bits) {
  for (std::uint32_t k = 0; k < bits.count; ++k) {
    std::uint32_t block = bits.first + k;
    std::uint64_t mask = bits.mask(k);
    std::uint64_t before = loaded[block] & mask;
    if (before == 0) {
      // All loaded first: the run's addresses in this machine word, one piece.
      std::uint32_t at = std::max<std::uint32_t>(run.first, block * 64);
      first.note(at, std::min<std::uint32_t>(run.last, block * 64 + 63) - at + 1, record);
    } else {
      again[block] |= before;
      changed[block] |= bits.differ[k] & before;
      if (before != mask) noteFirstLoads(block, mask & ~before);
    }
    loaded[block] |= mask;
    last.clearStarts(block, mask);
  }
}

// Each run of `fresh` addresses, bits of the machine word `block` of the tables, loaded first.
void Load::State::noteFirstLoads(std::uint32_t block, std::uint64_t fresh) {
  while (fresh != 0) {
    auto start = static_cast<std::uint32_t>(std::countr_zero(fresh));
    auto length = static_cast<std::uint32_t>(std::countr_one(fresh >> start));
    first.note(block * 64 + start, length, record);
    fresh &= ~(index::lowBits(length) << start);
  }
}

// ---- The load itself: its queries read the state, and one that has none is empty.

Load::Load(LoadDetail detail) noexcept : state_(State::map(detail)) {}

Load::~Load() {
  if (state_) munmap(state_->memory, state_->bytes);
}

std::error_code Load::error() const {
  return state_ ? std::error_code{} : std::make_error_code(std::errc::not_enough_memory);
}

std::uint16_t Load::apply(std::uint16_t address, TapeWords words) {
  return state_ ? state_->apply(address, words) : computeChecksum(address, words);
}

std::uint16_t Load::apply(std::uint16_t address, std::span<const std::uint16_t> words) {
  return state_ ? state_->apply(address, words) : computeChecksum(address, words);
}

std::uint64_t Load::records() const {
  return state_ ? state_->records : 0;
}

std::uint64_t Load::wordsApplied() const {
  return state_ ? state_->wordsApplied : 0;
}

bool Load::isLoaded(std::uint16_t address) const {
  return state_ && index::bitAt(state_->loaded, address);
}

std::uint16_t Load::word(std::uint16_t address) const {
  return state_ ? state_->memory[address] : 0;
}

std::uint32_t Load::loadedBy(std::uint16_t address) const {
  return state_ && state_->keepsRecords ? state_->last.of(address, state_->record) : 0;
}

std::uint32_t Load::firstLoadedBy(std::uint16_t address) const {
  if (!state_ || !state_->keepsRecords) return 0;
  return state_->first.of(state_->loaded, address, state_->record);
}

bool Load::loadedAgain(std::uint16_t address) const {
  return state_ && state_->keepsRecords && index::bitAt(state_->again, address);
}

bool Load::changed(std::uint16_t address) const {
  return state_ && state_->keepsRecords && index::bitAt(state_->changed, address);
}

bool Load::sameWords(const Load& other) const {
  const State* a = state_;
  const State* b = other.state_;
  if (!a || !b) {
    // A load without tables is empty, like a load of nothing.
    const State* held = a ? a : b;
    return !held || nextBit(held->loaded, 0, true) == kMemoryWords;
  }
  return std::memcmp(a->loaded, b->loaded, kBitWords * sizeof(std::uint64_t)) == 0 &&
         std::memcmp(a->memory, b->memory, kMemoryWords * sizeof(std::uint16_t)) == 0;
}

std::optional<AddressRange> Load::nextLoadedRange(std::uint32_t from) const {
  if (!state_ || from >= kMemoryWords) return std::nullopt;
  std::uint32_t first = nextBit(state_->loaded, from, true);
  if (first == kMemoryWords) return std::nullopt;
  return rangeOf(first, nextBit(state_->loaded, first, false) - 1);
}

std::optional<AddressRange> Load::nextReloadedRange(std::uint32_t from) const {
  if (!state_ || !state_->keepsRecords || from >= kMemoryWords) return std::nullopt;
  std::uint32_t first = nextBit(state_->again, from, true);
  if (first == kMemoryWords) return std::nullopt;
  return rangeOf(first, nextBit(state_->again, first, false) - 1);
}

std::uint32_t Load::changedWords(AddressRange range) const {
  if (!state_ || !state_->keepsRecords || range.empty()) return 0;
  return countBits(state_->changed, range);
}

// Each piece is one pass over the range: the first records (with firstAndLast), then the last,
// the lowest of them from the record after the last piece's highest on. Most ranges hold a few
// records, which room on the stack takes; a longer list goes on in pieces of kRecordPiece in
// room from the heap, which takes pages that were freed before (those of an input's buffer)
// rather than new ones, or in pieces as short as the first where the heap has no room.
void Load::forEachRecordPiece(AddressRange range, RangeRecords which, RecordPieceFunction take,
                              void* context) const {
  if (!state_ || !state_->keepsRecords || range.empty()) return;
  const State& state = *state_;
  constexpr std::size_t kFew = 32;
  std::uint32_t few[2 * kFew];
  std::unique_ptr<std::uint32_t[]> many;
  std::span<std::uint32_t> room(few);
  for (std::uint32_t from = 1;;) {
    LowestRecords lowest(room, from);
    auto keep = [&](std::uint32_t record) { lowest.take(record); };
    if (which == RangeRecords::firstAndLast)
      state.first.forEach(state.loaded, range, state.record, keep);
    state.last.forEach(range, state.record, keep);
    std::span<const std::uint32_t> piece = lowest.lowest();
    if (piece.empty()) return;
    take(context, piece);
    if (piece.size() < room.size() / 2) return;
    from = piece.back() + 1;
    if (many) continue;
    many.reset(new (std::nothrow) std::uint32_t[2 * kRecordPiece]);
    if (many) room = {many.get(), 2 * kRecordPiece};
  }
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

}  // namespace tapecore
