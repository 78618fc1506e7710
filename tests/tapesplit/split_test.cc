// The split's rules on images built byte by byte: the bytes of every section and what each is
// said to hold, and the damage named in each.
#include "tapesplit/split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;
using tapesplit::Damage;
using tapesplit::DamageKind;
using tapesplit::Section;

// Every section's bytes, what it is said to hold ("records/words/first-last", "cut" after a
// cut record) and its damage ("section:kind:record:offset").
struct Recorder {
  static constexpr bool kReadsRecords = true;
  // Entry i of bytes and held belongs to section i + 1. An entry of bytes is added at begin and
  // one of held at end, so the two have equal length only between sections.
  std::vector<std::string> bytes, held, damaged;
  // The number of the section now open, or 0 for none, which is free for this use because sections
  // count from 1.
  std::uint64_t open = 0;

  // Sections must arrive numbered 1, 2, 3 without a gap, each ended before the next begins. An
  // empty error code tells the split to go on.
  std::error_code begin(const Section& section) {
    EXPECT_EQ(section.number, bytes.size() + 1);
    EXPECT_EQ(open, 0u) << "a section begins inside another";
    open = section.number;
    bytes.emplace_back();
    return {};
  }
  // Pieces are joined as they come, so the tests do not depend on how the split divides a
  // section's bytes.
  std::error_code put(std::span<const std::uint8_t> piece) {
    EXPECT_NE(open, 0u) << "bytes outside a section";
    bytes.back().append(piece.begin(), piece.end());
    return {};
  }
  std::error_code end(const Section& section) {
    EXPECT_EQ(section.number, open);
    open = 0;
    // Offsets are those of the input image and the last one is inclusive: records of 12 and 10
    // bytes with three zeros between them, from the image's start, give "2/5/0-24".
    held.push_back(std::to_string(section.records) + "/" + std::to_string(section.words) + "/" +
                   std::to_string(section.first) + "-" + std::to_string(section.last) +
                   (section.cutOff ? " cut" : ""));
    return {};
  }
  void damage(const Section& section, const Damage& found) {
    // Indexed by the value of DamageKind, so the names must stay in the order of its enumerators.
    const char* kinds[] = {"checksum", "cut", "delimiter"};
    damaged.push_back(std::to_string(section.number) + ":" + kinds[static_cast<int>(found.kind)] +
                      ":" + std::to_string(found.record) + ":" + std::to_string(found.offset));
  }
};

// The parameter hides the zeros() helper inside this function. An error code converts to false
// when there is no error, hence EXPECT_FALSE around the calls.
Recorder split(const std::string& image, std::uint64_t zeros) {
  TempDir dir;
  dir.write("in.abs", image);
  tapecore::TapeByteReader reader;
  EXPECT_FALSE(reader.open(dir / "in.abs"));
  Recorder recorder;
  EXPECT_FALSE(tapesplit::splitTape(reader, zeros, recorder));
  EXPECT_EQ(recorder.open, 0u) << "a section not ended";
  return recorder;
}

// A section as written: leader, records and gaps, trailer.
std::string framed(const std::string& records) {
  // The 20 zeros at each end do not depend on the image's own leader and trailer. A section that
  // ends in a cut record has no trailer, so those cases are built without this function.
  return zeros(20) + records + zeros(20);
}

const std::string r1 = exampleRecord();                 // 12 bytes, 3 words
const std::string r2 = record(0100, {1, 2});            // 10 bytes, 2 words
// The -1 has the checksum computed, which leaves the delimiter as this record's only damage.
const std::string r3 = record(0177777, {7}, -1, 0x41);  // 8 bytes, 1 word, delimiter 0x41

struct Case {
  const char* what;
  std::string image;
  // The shortest run of zeros between records that ends a section.
  std::uint64_t zeros;
  std::vector<std::string> sections;
  std::vector<std::string> held;
};

TEST(SplitTape, SectionsOfImagesAtTheEdges) {
  // Gaps are shortened in the output but offsets still count the image's bytes: nine zeros between
  // the first two records are written as three, while the section is held to span 0-30. In a cut
  // record only whole words count, so seven bytes, four of header and three of data, hold one
  // word. The record of 200 zero words shows that zeros inside a record never end a section.
  const Case cases[] = {
      {"an empty file", "", 4, {}, {}},
      {"zeros and no record", zeros(31), 4, {}, {}},
      {"one section, leader and trailer of any length",
       zeros(7) + r1 + zeros(2) + r2 + zeros(1) + r3 + zeros(300),
       4,
       {framed(r1 + zeros(2) + r2 + zeros(1) + r3)},
       {"3/6/7-39"}},
      {"a run of N-1 zeros stays a gap",
       r1 + zeros(3) + r2,
       4,
       {framed(r1 + zeros(3) + r2)},
       {"2/5/0-24"}},
      {"a run of N zeros ends a section",
       r1 + zeros(4) + r2,
       4,
       {framed(r1), framed(r2)},
       {"1/3/0-11", "1/2/16-25"}},
      {"a run of N+1 zeros too",
       r1 + zeros(5) + r2,
       4,
       {framed(r1), framed(r2)},
       {"1/3/0-11", "1/2/17-26"}},
      {"N of 5: four zeros are a gap",
       r1 + zeros(4) + r2 + zeros(5) + r3,
       5,
       {framed(r1 + zeros(3) + r2), framed(r3)},
       {"2/5/0-25", "1/1/31-38"}},
      {"a gap longer than three is cut to three",
       r1 + zeros(9) + r2,
       10,
       {framed(r1 + zeros(3) + r2)},
       {"2/5/0-30"}},
      {"N of 1: every gap ends a section, records back to back do not",
       r1 + r2 + zeros(1) + r3,
       1,
       {framed(r1 + r2), framed(r3)},
       {"2/5/0-21", "1/1/23-30"}},
      {"a run at the very start is no section", zeros(4) + r1, 4, {framed(r1)}, {"1/3/4-15"}},
      {"the odd last byte of the file ends a whole record",
       zeros(1) + r1,
       4,
       {framed(r1)},
       {"1/3/1-12"}},
      {"an odd zero after the last record", r1 + zeros(1), 4, {framed(r1)}, {"1/3/0-11"}},
      {"a cut record at the end: its bytes as read, no trailer",
       r1 + zeros(6) + r2.substr(0, 7),
       4,
       {framed(r1), zeros(20) + r2.substr(0, 7)},
       {"1/3/0-11", "1/1/18-24 cut"}},
      {"a cut record right after a record, an odd count of its bytes",
       r1 + r2.substr(0, 5),
       4,
       {zeros(20) + r1 + r2.substr(0, 5)},
       {"2/3/0-16 cut"}},
      {"a count alone at the end",
       r1 + zeros(4) + bytes({9}),
       4,
       {framed(r1), zeros(20) + bytes({9})},
       {"1/3/0-11", "1/0/16-16 cut"}},
      {"a count above 27 is a record like any other",
       record(0, std::vector<std::uint16_t>(200)),
       4,
       {framed(record(0, std::vector<std::uint16_t>(200)))},
       {"1/200/0-405"}},
  };
  for (const Case& c : cases) {
    Recorder got = split(c.image, c.zeros);
    EXPECT_TRUE(got.bytes == c.sections) << c.what;
    EXPECT_EQ(got.held, c.held) << c.what;
  }
}

TEST(SplitTape, DamageIsNamedWithItsSection) {
  // The records start at offsets 0, 16, 24 and 40: 12 bytes and 4 zeros, then 8 bytes, then 8
  // bytes and 8 zeros. Record numbers run through the whole image and do not restart with a
  // section, so the cut one is record 4 in section 3.
  std::string image = r1 + zeros(4) + record(0200, {5}, 0) + r3 + zeros(8) + r1.substr(0, 9);
  Recorder got = split(image, 4);
  EXPECT_EQ(got.bytes.size(), 3u);
  EXPECT_EQ(got.damaged,
            (std::vector<std::string>{"2:checksum:2:16", "2:delimiter:3:24", "3:cut:4:40"}));
  // A cut record too short to hold its delimiter shows no delimiter.
  EXPECT_EQ(split(r1 + bytes({1}), 4).damaged, (std::vector<std::string>{"1:cut:2:12"}));
  // Neither records back to back nor a run of zeros that ends a section counts as damage.
  EXPECT_TRUE(split(r1 + r2 + zeros(4) + r1, 4).damaged.empty());
}

}  // namespace
