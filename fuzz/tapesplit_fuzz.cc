// Any bytes through tapesplit's split: its sections, what each is said to hold and the damage
// named in each are what a plain split of the bytes gives, one byte at a time; a pass that only
// counts finds as many sections; and each section, split again, is one section of the same
// records. The first byte is the stop N (1 to 8), the rest the tape image.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tapecore/record.h"
#include "tapesplit/split.h"

namespace {

using tapesplit::Damage;
using tapesplit::Section;

// What a split gives: each section's bytes and summary, and its damage, as text.
struct Split {
  std::vector<std::string> bytes;
  std::vector<std::string> held;
  std::string damage;
  bool operator==(const Split&) const = default;
};

std::string summary(std::uint64_t records, std::uint64_t words, std::uint64_t first,
                    std::uint64_t last, bool cut) {
  return std::to_string(records) + "/" + std::to_string(words) + "/" + std::to_string(first) + "-" +
         std::to_string(last) + (cut ? " cut" : "");
}

std::string damageLine(std::uint64_t section, int kind, std::uint64_t record,
                       std::uint64_t offset) {
  return std::to_string(section) + ":" + std::to_string(kind) + ":" + std::to_string(record) + ":" +
         std::to_string(offset) + "\n";
}

struct Recorder {
  static constexpr bool kReadsRecords = true;
  Split split;
  std::error_code begin(const Section& section) {
    fuzzing::require(section.number == split.bytes.size() + 1, "sections out of order");
    split.bytes.emplace_back();
    return {};
  }
  std::error_code put(std::span<const std::uint8_t> piece) {
    split.bytes.back().append(piece.begin(), piece.end());
    return {};
  }
  std::error_code end(const Section& s) {
    split.held.push_back(summary(s.records, s.words, s.first, s.last, s.cutOff));
    return {};
  }
  void damage(const Section& section, const Damage& found) {
    split.damage +=
        damageLine(section.number, static_cast<int>(found.kind), found.record, found.offset);
  }
};

struct Counter {
  static constexpr bool kReadsRecords = false;
  std::uint64_t sections = 0;
  std::error_code begin(const Section&) {
    ++sections;
    return {};
  }
  std::error_code put(std::span<const std::uint8_t>) { return {}; }
  std::error_code end(const Section&) { return {}; }
  void damage(const Section&, const Damage&) {}
};

template <typename Sink>
void splitBytes(const std::string& bytes, std::uint64_t zeros, Sink& sink) {
  fuzzing::MemoryFile input(bytes);
  tapecore::TapeByteReader reader;
  fuzzing::require(!reader.open(input.path()), "open input");
  fuzzing::require(!tapesplit::splitTape(reader, zeros, sink), "split failed");
}

// The split's rules on the plain bytes: zeros are counted, a nonzero byte is a count whose
// record runs as far as the file does; a section ends at N zeros or more before the next record.
Split splitByRules(const std::uint8_t* data, std::size_t size, std::uint64_t zeros) {
  Split split;
  std::string current;
  std::uint64_t records = 0, number = 0, gap = 0, inSection = 0, words = 0, first = 0, last = 0;
  bool cut = false;
  auto close = [&] {
    if (!cut) current += std::string(tapesplit::kFrameZeros, '\0');
    split.bytes.push_back(current);
    split.held.push_back(summary(inSection, words, first, last, cut));
  };
  for (std::size_t at = 0; at < size;) {
    if (data[at] == 0) {
      ++gap;
      ++at;
      continue;
    }
    if (number == 0 || gap >= zeros) {
      if (number > 0) close();
      ++number;
      current = std::string(tapesplit::kFrameZeros, '\0');
      inSection = words = 0;
      first = at;
    } else {
      current += std::string(gap < 3 ? gap : 3, '\0');
    }
    std::size_t length = tapecore::recordLength(data[at]);
    std::size_t held = at + length <= size ? length : size - at;
    current.append(reinterpret_cast<const char*>(data + at), held);
    cut = held < length;
    ++records;
    ++inSection;
    words += tapecore::reachOf(data[at], held).words;
    last = at + held - 1;
    if (held >= 2 && data[at + 1] != 0) split.damage += damageLine(number, 2, records, at);
    if (cut) {
      split.damage += damageLine(number, 1, records, at);
    } else {
      std::uint32_t sum = static_cast<std::uint32_t>(data[at + 2] << 8 | data[at + 3]);
      for (std::size_t i = 4; i + 2 < length; i += 2)
        sum += static_cast<std::uint32_t>(data[at + i] << 8 | data[at + i + 1]);
      std::uint32_t stored =
          static_cast<std::uint32_t>(data[at + length - 2] << 8 | data[at + length - 1]);
      if ((sum & 0xFFFF) != stored) split.damage += damageLine(number, 0, records, at);
    }
    at += held;
    gap = 0;
  }
  if (number > 0) close();
  return split;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint64_t zeros = data[0] % 8 + 1;
  std::string image(reinterpret_cast<const char*>(data + 1), size - 1);
  Recorder recorder;
  splitBytes(image, zeros, recorder);
  fuzzing::require(recorder.split == splitByRules(data + 1, size - 1, zeros),
                   "split differs from the rules");
  Counter counter;
  splitBytes(image, zeros, counter);
  fuzzing::require(counter.sections == recorder.split.bytes.size(), "count differs");
  for (const std::string& section : recorder.split.bytes) {
    Recorder again;
    splitBytes(section, zeros, again);
    fuzzing::require(again.split.bytes.size() == 1 && again.split.bytes[0] == section,
                     "a section split again is not itself");
  }
  return 0;
}
