// A well-formed tape image made from the fuzzer's bytes (counts 1 to 27, delimiters 0, gaps of
// at most three zeros, a leader, a trailer or none): the three tools must see exactly the
// records it was made of, and tapelist's checksum verdicts must be computeChecksum's.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "tapecore/record.h"
#include "tapejoin/copy.h"
#include "tapelist/scan.h"
#include "tapeshow/show.h"
#include "tests/support/tape_bytes.h"

namespace {

using testing_support::BuiltRecord;

// Fuzzer bytes are read through a cursor that gives zeros once they run out, and are turned into a
// list of records together with the image that holds them. Three checks then run on that one
// image: each works out the expected output from the record list, puts the image through one tool
// by way of in-memory files, and compares. A mismatch aborts the process, so a later check runs
// only when the earlier ones held.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  // Past the end it stays put and gives 0, so a record begun on the last byte is still completed:
  // a last byte of 5 makes a record of 6 words (5 % 27 + 1), its address and words all 0.
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  /// The next two bytes as a word, the first the high byte: taken one after the other, since
  /// C++ leaves open the order of two calls in one argument list.
  std::uint16_t nextWord() {
    std::uint8_t first = next();
    return tapecore::makeWord(first, next());
  }
  bool left() const { return at < size; }
};

struct Tape {
  std::vector<BuiltRecord> records;
  std::string bytes;
  bool trailer = false;
};

// Draws its bytes in a fixed order: leader length, trailer choice, then for each record its shape,
// address, words, perhaps a checksum, and a gap. Empty input gives no leader, no records and, 0
// being even, a trailer.
Tape makeTape(Bytes& in) {
  Tape tape;
  std::vector<std::uint8_t> bytes(in.next() % 40, 0);
  tape.trailer = in.next() % 2 == 0;
  while (in.left() && tape.records.size() < 400) {
    BuiltRecord r;
    std::uint8_t shape = in.next();
    r.count = static_cast<std::uint8_t>(shape % 27 + 1);
    r.address = in.nextWord();
    for (int i = 0; i < r.count; ++i)
      r.words.push_back(in.nextWord());
    r.checksum = tapecore::computeChecksum(r.address, r.words);
    // The replacement may happen to equal the right checksum, so checkList compares the two values
    // and does not go by this bit.
    if (shape & 0x80) r.checksum = in.nextWord();
    testing_support::appendRecord(bytes, r);
    tape.records.push_back(r);
    // A fourth zero after a record would end the input for tapejoin's copy and leave the following
    // records behind. When the input has run out no gap is added, so without a trailer the image
    // ends right on the last record.
    if (in.left()) bytes.resize(bytes.size() + in.next() % 4, 0);
  }
  if (tape.trailer) bytes.resize(bytes.size() + 20, 0);
  tape.bytes.assign(bytes.begin(), bytes.end());
  return tape;
}

// The largest value passed is 65535 + 26, the address of a listed word, which is 0200031: seven
// digits and the ending null just fit.
std::string octal(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%06o", value);
  return text;
}

void checkShow(const Tape& tape) {
  std::string expected;
  for (const BuiltRecord& r : tape.records) {
    expected += "COUNT = " + octal(r.count) + "   ADDRESS = " + octal(r.address) + "\n";
    for (auto word : r.words)
      expected += octal(word) + "  ";
    expected += "\nCHECKSUM = " + octal(r.checksum) + "\n\n";
  }
  fuzzing::MemoryFile input(tape.bytes), output;
  tapecore::TapeByteReader in;
  tapecore::OutputFile out;
  fuzzing::require(!in.open(input.path()) && !out.open(output.path()), "open");
  auto result = tapeshow::showRecords(in, out);
  // Closed before the contents are compared, so that a failed write is reported as one and not as
  // wrong output.
  fuzzing::require(!out.close(), "write");
  fuzzing::require(result.end == tapeshow::ShowEnd::endOfData, "tapeshow stopped early");
  fuzzing::require(output.contents() == expected, "tapeshow saw other records");
}

void checkList(const Tape& tape) {
  std::string expected;
  std::vector<std::string> expectedNotes, notes;
  for (const BuiltRecord& r : tape.records) {
    for (std::size_t i = 0; i < r.words.size(); ++i) {
      // The address is not wrapped to 16 bits: a record at 0177777 has its second word listed at
      // 0200000.
      expected += octal(r.address + static_cast<unsigned>(i)) + "  " + octal(r.words[i]) + "  ";
      // High byte first, with bytes below 32 left out: the word 0x4107 adds only an A.
      for (int byte : {r.words[i] >> 8, r.words[i] & 0xFF})
        if (byte >= 32) expected += static_cast<char>(byte);
      expected += "\r\n";
    }
    std::uint16_t sum = tapecore::computeChecksum(r.address, r.words);
    if (sum != r.checksum)
      expectedNotes.push_back("checksum " + std::to_string(r.checksum) + " " + std::to_string(sum));
  }
  // Without records the zeros all count as leader, so the scan is expected to reach the end of the
  // file and report no trailer.
  expectedNotes.push_back(tape.trailer && !tape.records.empty() ? "trailer" : "end");
  fuzzing::MemoryFile input(tape.bytes), output;
  tapecore::TapeByteReader reader;
  tapecore::OutputFile listing;
  fuzzing::require(!reader.open(input.path()) && !listing.open(output.path()), "open");
  auto error = tapelist::scanTape(reader, &listing, [&](const tapelist::ScanNote& note) {
    if (note.kind == tapelist::ScanNote::checksumError)
      notes.push_back("checksum " + std::to_string(note.stored) + " " +
                      std::to_string(note.computed));
    else if (note.kind == tapelist::ScanNote::dataAfterTrailer)
      notes.push_back("data after the trailer");
    else
      notes.push_back(note.kind == tapelist::ScanNote::trailer ? "trailer" : "end");
  });
  fuzzing::require(!error && !listing.close(), "scan failed");
  fuzzing::require(notes == expectedNotes, "tapelist's verdicts differ");
  fuzzing::require(output.contents() == expected, "tapelist listed other words");
}

void checkJoin(const Tape& tape) {
  // Leader, gaps and trailer are expected to be gone from the copy, while a wrong checksum is
  // expected to come through as it stands.
  std::vector<std::uint8_t> expected;
  for (const BuiltRecord& r : tape.records)
    testing_support::appendRecord(expected, r);
  fuzzing::MemoryFile input(tape.bytes), output;
  tapecore::TapeByteReader reader;
  tapecore::OutputFile out;
  tapejoin::CopyOutcome outcome;
  fuzzing::require(!reader.open(input.path()) && !out.open(output.path()), "open");
  fuzzing::require(!tapejoin::copyInput(reader, out, outcome) && !out.close(), "copy failed");
  fuzzing::require(outcome.hadRecords == !tape.records.empty(),
                   "records found where none are, or none found");
  fuzzing::require(!outcome.cutOff, "a whole record taken as cut off");
  fuzzing::require(!outcome.recordsLeft, "records left where none follow");
  fuzzing::require(output.contents() == std::string(expected.begin(), expected.end()),
                   "tapejoin copied other records");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Bytes in{data, size};
  Tape tape = makeTape(in);
  checkShow(tape);
  checkList(tape);
  checkJoin(tape);
  return 0;
}
