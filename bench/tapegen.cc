// tapegen: writes a deterministic tape image of random records, for examples, benchmarks and
// fuzzing seeds. The same options always give the same bytes.
//
//   tapegen [--size BYTES | --records N] [--words N | --words MIN-MAX] [--gap N]
//           [--leader N] [--trailer N] [--seed N] OUTPUT
//
// Records carry random addresses and words, delimiter 0 and a correct checksum; --gap puts that
// many zero bytes between records. With --size, records are added while they fit in BYTES.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tapecore/buffered_file.h"
#include "tapecore/record.h"

namespace {

struct Options {
  std::uint64_t size = 0;
  std::uint64_t records = 0;
  unsigned minWords = 27;
  unsigned maxWords = 27;
  unsigned gap = 0;
  unsigned leader = 20;
  unsigned trailer = 20;
  std::uint64_t seed = 1;
  std::string output;
};

// splitmix64: small, fast and the same on every platform.
struct Random {
  std::uint64_t state;
  std::uint64_t next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  unsigned between(unsigned low, unsigned high) {
    return low + static_cast<unsigned>(next() % (high - low + 1));
  }
};

// Asked for with --help, the usage goes to standard output with status 0; after a mistake, to
// standard error with status 2.
[[noreturn]] void usage(bool asked = false) {
  std::fputs(
      "usage: tapegen [--size BYTES | --records N] [--words N | --words MIN-MAX] [--gap N]\n"
      "               [--leader N] [--trailer N] [--seed N] OUTPUT\n",
      asked ? stdout : stderr);
  std::exit(asked ? 0 : 2);
}

std::uint64_t number(const char* text) {
  char* end = nullptr;
  std::uint64_t value = std::strtoull(text, &end, 10);
  if (end == text || (*end != '\0' && *end != '-')) usage();
  return value;
}

void parseWords(Options& options, const char* text) {
  options.minWords = options.maxWords = static_cast<unsigned>(number(text));
  if (const char* dash = std::strchr(text, '-'))
    options.maxWords = static_cast<unsigned>(number(dash + 1));
  if (options.minWords < 1 || options.maxWords > 255 || options.minWords > options.maxWords)
    usage();
}

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    bool hasValue = i + 1 < argc;
    if (arg == "--help" || arg == "-h")
      usage(true);
    else if (arg == "--size" && hasValue)
      options.size = number(argv[++i]);
    else if (arg == "--records" && hasValue)
      options.records = number(argv[++i]);
    else if (arg == "--words" && hasValue)
      parseWords(options, argv[++i]);
    else if (arg == "--gap" && hasValue)
      options.gap = static_cast<unsigned>(number(argv[++i]));
    else if (arg == "--leader" && hasValue)
      options.leader = static_cast<unsigned>(number(argv[++i]));
    else if (arg == "--trailer" && hasValue)
      options.trailer = static_cast<unsigned>(number(argv[++i]));
    else if (arg == "--seed" && hasValue)
      options.seed = number(argv[++i]);
    else if (options.output.empty() && !arg.starts_with("--"))
      options.output = arg;
    else
      usage();
  }
  if (options.output.empty() || (options.size == 0) == (options.records == 0)) usage();
  return options;
}

// Appends a record of random words with a correct checksum, every 16-bit field high byte first.
void appendRandomRecord(std::vector<std::uint8_t>& bytes, Random& random, const Options& options) {
  auto count = static_cast<std::uint8_t>(random.between(options.minWords, options.maxWords));
  auto appendWord = [&](std::uint16_t word) {
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
  };
  bytes.push_back(count);
  bytes.push_back(0);
  auto address = static_cast<std::uint16_t>(random.next());
  appendWord(address);
  std::uint16_t sum = address;
  for (unsigned i = 0; i < count; ++i) {
    auto word = static_cast<std::uint16_t>(random.next());
    appendWord(word);
    sum = tapecore::addToChecksum(sum, word);
  }
  appendWord(sum);
}

void writeZeros(tapecore::OutputFile& out, std::uint64_t n) {
  while (n-- > 0)
    out.put(0);
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse(argc, argv);
  tapecore::OutputFile out;
  if (auto error = out.open(options.output)) {
    std::fprintf(stderr, "tapegen: %s: %s\n", options.output.c_str(), error.message().c_str());
    return 1;
  }
  Random random{options.seed};
  std::uint64_t written = options.leader + options.trailer;
  std::vector<std::uint8_t> bytes;
  writeZeros(out, options.leader);
  for (std::uint64_t n = 0; options.records == 0 || n < options.records; ++n) {
    bytes.clear();
    if (n > 0) bytes.resize(options.gap, 0);
    appendRandomRecord(bytes, random, options);
    if (options.size != 0 && written + bytes.size() > options.size) break;
    out.write(bytes.data(), bytes.size());
    written += bytes.size();
  }
  writeZeros(out, options.trailer);
  if (auto error = out.close()) {
    std::fprintf(stderr, "tapegen: %s: %s\n", options.output.c_str(), error.message().c_str());
    return 1;
  }
  return 0;
}
