#include "tapecore/load.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace tapecore {

// Zeroed memory whose pages are touched only when written: a load of a short tape costs little.
template <typename T>
Load::Block<T> Load::zeroed(std::size_t n) {
  std::size_t bytes = n * sizeof(T);
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  return Block<T>(static_cast<T*>(block), Unmap{bytes});
}

namespace {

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

// Numbers only grow, so the high bytes are all still 0 while the numbers stay below 65536, and
// the pages of their table are not touched on a tape of fewer records.
void fillNumber(Numbers numbers, std::uint32_t address, std::size_t n, std::uint32_t number) {
  std::fill_n(numbers.low + address, n, static_cast<std::uint16_t>(number));
  if (number > 0xFFFF)
    std::fill_n(numbers.high + address, n, static_cast<std::uint8_t>(number >> 16));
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
    std::uint64_t mask = here == 64 ? ~std::uint64_t{0} : ((std::uint64_t{1} << here) - 1) << shift;
    bits[address / 64] |= mask;
    address += static_cast<std::uint32_t>(here);
    n -= here;
  }
}

// Bit j set where held[j] and loaded[j] differ, for j below n (at most 64). The comparisons go
// into a byte each, a loop the compiler turns into vector code, and eight bytes of 0 or 1 at a
// time become eight bits by one multiplication.
std::uint64_t differingBits(const std::uint16_t* held, const std::uint16_t* loaded, std::size_t n) {
  std::uint8_t differs[64] = {};
  for (std::size_t j = 0; j < n; ++j)
    differs[j] = held[j] != loaded[j];
  std::uint64_t bits = 0;
  for (std::size_t k = 0; k < (n + 7) / 8; ++k) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint64_t eight;
      std::memcpy(&eight, differs + 8 * k, 8);
      bits |= (eight * 0x0102040810204080u >> 56) << 8 * k;
    } else {
      for (std::size_t j = 0; j < 8; ++j)
        bits |= std::uint64_t{differs[8 * k + j]} << (8 * k + j);
    }
  }
  return bits;
}

// The first address at `from` or after whose bit in `bits` is `set`, or kMemoryWords; a machine
// word of the table at a time.
std::uint32_t nextBit(const std::uint64_t* bits, std::uint32_t from, bool set) {
  for (std::uint32_t block = from / 64; block < kMemoryWords / 64; ++block) {
    std::uint64_t word = set ? bits[block] : ~bits[block];
    if (block == from / 64) word &= ~std::uint64_t{0} << from % 64;
    if (word != 0) return block * 64 + static_cast<std::uint32_t>(std::countr_zero(word));
  }
  return kMemoryWords;
}

// The records that `number` gives over `range`, one entry per run of equal numbers, then
// sorted: a record's words stand together, so there are far fewer runs than addresses.
template <typename Number>
void addRecords(AddressRange range, Number number, std::vector<std::uint32_t>& records) {
  for (std::uint32_t address = range.first; address <= range.last; ++address) {
    std::uint32_t record = number(address);
    if (records.empty() || records.back() != record) records.push_back(record);
  }
}

void sortOnce(std::vector<std::uint32_t>& records) {
  std::sort(records.begin(), records.end());
  records.erase(std::unique(records.begin(), records.end()), records.end());
}

}  // namespace

void Load::Unmap::operator()(void* block) const {
  munmap(block, bytes);
}

Load::Load(LoadDetail detail)
    : words_(zeroed<std::uint16_t>(kMemoryWords)), loaded_(zeroed<std::uint64_t>(kBitWords)) {
  if (detail == LoadDetail::words) return;
  lastLow_ = zeroed<std::uint16_t>(kMemoryWords);
  lastHigh_ = zeroed<std::uint8_t>(kMemoryWords);
  again_ = zeroed<std::uint64_t>(kBitWords);
  changed_ = zeroed<std::uint64_t>(kBitWords);
  // Room for every entry at once: the pages of it that are not used are never touched.
  firstLoads_.reserve(kMostFirstLoads + 1);
}

std::uint32_t Load::loadedBy(std::uint32_t address) const {
  return lastLow_ ? getNumber({lastLow_.get(), lastHigh_.get()}, address, record_) : 0;
}

std::uint32_t Load::firstLoadedBy(std::uint32_t address) const {
  if (firstLow_) return getNumber({firstLow_.get(), firstHigh_.get()}, address, record_);
  if (!isLoaded(address) || firstLoads_.empty()) return 0;
  sortFirstLoads();
  auto after = std::upper_bound(firstLoads_.begin(), firstLoads_.end(), FirstLoad{address, 0});
  return after == firstLoads_.begin() ? 0 : std::prev(after)->record;
}

// The first load of an address names its first record; a later one marks it loaded again, and
// changed when its word differs. Addresses are taken 64 at a time, a machine word of each bit
// table, and a record's number is written as its three bytes.
void Load::noteRecords(std::uint32_t address, std::span<const std::uint16_t> words) {
  if (!firstLow_ && firstLoads_.size() > kMostFirstLoads) keepFirstLoadsInTables();
  fillNumber({lastLow_.get(), lastHigh_.get()}, address, words.size(), record_);
  for (std::size_t i = 0; i < words.size();) {
    auto at = static_cast<std::uint32_t>(address + i);
    std::uint32_t shift = at % 64, block = at / 64;
    std::size_t here = std::min<std::size_t>(words.size() - i, 64 - shift);
    std::uint64_t run = lowBits(here) << shift;
    // Only the addresses loaded before are compared: the words of the others are not read,
    // so their pages stay untouched until the new words go in.
    if (std::uint64_t before = loaded_[block] & run; before != 0) {
      std::uint64_t differ = differingBits(words_.get() + at, words.data() + i, here) << shift;
      again_[block] |= before;
      changed_[block] |= differ & before;
    }
    for (std::uint64_t fresh = run & ~loaded_[block]; fresh != 0;) {
      auto start = static_cast<std::uint32_t>(std::countr_zero(fresh));
      auto length = static_cast<std::uint32_t>(std::countr_one(fresh >> start));
      noteFirstLoad(block * 64 + start, length);
      fresh &= ~(lowBits(length) << start);
    }
    i += here;
  }
}

void Load::noteFirstLoad(std::uint32_t address, std::size_t n) {
  if (firstLow_) {
    fillNumber({firstLow_.get(), firstHigh_.get()}, address, n, record_);
    return;
  }
  bool extends =
      !firstLoads_.empty() && firstLoads_.back().record == record_ && firstLoadEnd_ == address;
  if (!extends) {
    firstLoadsSorted_ = firstLoads_.empty() || (firstLoadsSorted_ && firstLoadEnd_ <= address);
    firstLoads_.push_back({address, record_});
  }
  firstLoadEnd_ = static_cast<std::uint32_t>(address + n);
}

// Many entries: the tables take over, filled at the addresses each entry holds.
void Load::keepFirstLoadsInTables() {
  firstLow_ = zeroed<std::uint16_t>(kMemoryWords);
  firstHigh_ = zeroed<std::uint8_t>(kMemoryWords);
  std::sort(firstLoads_.begin(), firstLoads_.end());
  for (std::size_t i = 0; i < firstLoads_.size(); ++i) {
    std::uint32_t end = i + 1 < firstLoads_.size() ? firstLoads_[i + 1].address : kMemoryWords;
    for (std::uint32_t at = firstLoads_[i].address; at < end && isLoaded(at); ++at)
      fillNumber({firstLow_.get(), firstHigh_.get()}, at, 1, firstLoads_[i].record);
  }
  std::vector<FirstLoad>().swap(firstLoads_);
}

// Words `from` to `to` of the record at addresses from `address` on, which do not wrap: copied
// and summed in a loop that the compiler turns into vector code, and their records noted.
template <typename Words>
std::uint16_t Load::applyRun(std::uint32_t address, const Words& words, std::size_t from,
                             std::size_t to, std::uint16_t sum) {
  std::size_t n = to - from;
  std::uint16_t* out = words_.get() + address;
  if (!lastLow_) {
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = words[from + i];
      sum = static_cast<std::uint16_t>(sum + out[i]);
    }
  } else {
    // The records are noted against the words the addresses held, so the new ones wait aside.
    std::uint16_t run[kMaxWords];
    for (std::size_t i = 0; i < n; ++i) {
      run[i] = words[from + i];
      sum = static_cast<std::uint16_t>(sum + run[i]);
    }
    noteRecords(address, {run, n});
    std::copy_n(run, n, out);
  }
  setBits(loaded_.get(), address, n);
  return sum;
}

template <typename Words>
std::uint16_t Load::applyWords(std::uint16_t address, const Words& words) {
  ++records_;
  record_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(records_, kMostRecordNumber));
  wordsApplied_ += words.size();
  std::size_t beforeWrap = std::min<std::size_t>(words.size(), kMemoryWords - address);
  std::uint16_t sum = applyRun(address, words, 0, beforeWrap, address);
  return applyRun(0, words, beforeWrap, words.size(), sum);
}

std::uint16_t Load::apply(std::uint16_t address, TapeWords words) {
  return applyWords(address, words);
}

std::uint16_t Load::apply(std::uint16_t address, std::span<const std::uint16_t> words) {
  return applyWords(address, words);
}

bool Load::sameWords(const Load& other) const {
  return std::memcmp(loaded_.get(), other.loaded_.get(), kBitWords * sizeof(std::uint64_t)) == 0 &&
         std::memcmp(words_.get(), other.words_.get(), kMemoryWords * sizeof(std::uint16_t)) == 0;
}

std::optional<AddressRange> Load::nextRun(std::uint32_t from, bool again) const {
  const std::uint64_t* bits = again ? again_.get() : loaded_.get();
  if (!bits || from >= kMemoryWords) return std::nullopt;
  std::uint32_t first = nextBit(bits, from, true);
  if (first == kMemoryWords) return std::nullopt;
  return AddressRange{first, nextBit(bits, first, false) - 1};
}

// The entries come in the order of the records; a lookup needs them in address order.
void Load::sortFirstLoads() const {
  if (firstLoadsSorted_) return;
  std::sort(firstLoads_.begin(), firstLoads_.end());
  firstLoadsSorted_ = true;
}

void Load::addLastLoaders(AddressRange range, std::vector<std::uint32_t>& records) const {
  if (!lastLow_) {
    addRecords(
        range, [](std::uint32_t) { return std::uint32_t{0}; }, records);
    return;
  }
  Numbers last{lastLow_.get(), lastHigh_.get()};
  addRecords(
      range, [&](std::uint32_t address) { return getNumber(last, address, record_); }, records);
}

void Load::addFirstLoaders(AddressRange range, std::vector<std::uint32_t>& records) const {
  if (firstLow_ || firstLoads_.empty()) {
    addRecords(
        range, [&](std::uint32_t address) { return firstLoadedBy(address); }, records);
    return;
  }
  sortFirstLoads();
  auto entry = std::prev(
      std::upper_bound(firstLoads_.begin(), firstLoads_.end(), FirstLoad{range.first, 0}));
  for (; entry != firstLoads_.end() && entry->address <= range.last; ++entry)
    records.push_back(entry->record);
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
  records.clear();
  load.addLastLoaders(range, records);
  sortOnce(records);
}

void recordsFirstAndLast(const Load& load, AddressRange range,
                         std::vector<std::uint32_t>& records) {
  records.clear();
  load.addFirstLoaders(range, records);
  load.addLastLoaders(range, records);
  sortOnce(records);
}

std::uint32_t changedWords(const Load& load, AddressRange range) {
  std::uint32_t changed = 0;
  for (std::uint32_t address = range.first; address <= range.last; ++address)
    changed += load.changed(address);
  return changed;
}

}  // namespace tapecore
