// Any text through tapemake (the fuzzer's first byte chooses the words per record): a text with a
// wrong line fails at the first one, named by its number, as a plain reading of the lines has it;
// otherwise the image loads every word of the text, later lines over earlier, in records of at
// most that many words, one for each break in the addresses or full record, with sound checksums.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "fuzz/reference_load.h"
#include "tapemake/make.h"

namespace {

struct Word {
  unsigned address;
  unsigned word;
};

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r';
}

std::vector<std::string> tokens(const std::string& line) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < line.size();) {
    if (isBlank(line[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    while (end < line.size() && !isBlank(line[end]))
      ++end;
    found.push_back(line.substr(at, end - at));
    at = end;
  }
  return found;
}

bool octal(const std::string& token, unsigned& value) {
  if (token.empty() || token.size() > 6) return false;
  value = 0;
  for (char c : token) {
    if (c < '0' || c > '7') return false;
    value = value * 8 + static_cast<unsigned>(c - '0');
  }
  return true;
}

// The words of the text, or the number of its first wrong line (0 when none is).
std::size_t readLines(const std::string& text, std::vector<Word>& words) {
  std::size_t number = 0, at = 0;
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> found = tokens(text.substr(at, end - at));
    ++number;
    at = end + 1;
    if (found.empty() || found[0][0] == '#') continue;
    Word w;
    if (found.size() < 2 || !octal(found[0], w.address) || !octal(found[1], w.word) ||
        w.address > 0200375 || w.word > 0177777)
      return number;
    words.push_back(w);
  }
  return 0;
}

std::size_t recordsFor(const std::vector<Word>& words, std::size_t perRecord) {
  std::size_t records = 0, run = 0;
  for (std::size_t i = 0; i < words.size(); ++i) {
    bool follows = i > 0 && words[i].address % 65536 == (words[i - 1].address + 1) % 65536;
    if (!follows || run == perRecord) {
      ++records;
      run = 0;
    }
    ++run;
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::size_t perRecord = 1 + data[0] % 255;
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzzing::MemoryFile input(text);
  fuzzing::MemoryFile output;
  tapemake::MakeState state;
  state.builder.wordsPerRecord = perRecord;
  fuzzing::require(!tapemake::openOutput(state, output.path(), true), "open output");
  program::Failure failure = tapemake::addText(state, input.path());
  std::vector<Word> words;
  std::size_t wrong = readLines(text, words);
  if (wrong != 0) {
    fuzzing::require(failure.file == input.path() && failure.line == wrong,
                     "the first wrong line, against the plain reading");
    tapemake::closeAfterFailure(state);
    return 0;
  }
  fuzzing::require(!failure, "a text of right lines failed");
  fuzzing::require(!tapemake::finishOutput(state), "finish output");
  std::string image = output.contents();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  fuzzing::ReferenceLoad load = fuzzing::referenceLoad(bytes, image.size());
  fuzzing::require(load.checksumErrors == 0 && load.cutRecords == 0, "a damaged image");
  fuzzing::require(load.records == recordsFor(words, perRecord), "records against the breaks");
  fuzzing::require(image.size() >= 40 && image.substr(0, 20) == std::string(20, '\0') &&
                       image.substr(image.size() - 20) == std::string(20, '\0'),
                   "leader and trailer");
  std::vector<int> expected(65536, -1);
  for (const Word& w : words)
    expected[w.address % 65536] = static_cast<int>(w.word);
  fuzzing::require(load.words == expected, "the image loads the text's words");
  for (std::size_t at = 20; at < image.size() - 20;) {
    std::size_t count = bytes[at];
    fuzzing::require(count >= 1 && count <= perRecord && bytes[at + 1] == 0, "count, delimiter");
    at += 2 * count + 6;
  }
  return 0;
}
