// Runs the built tapemap --svg: a well-formed document (xmllint) that a real renderer
// (rsvg-convert) draws with the legend's colours at the addresses the image loads, its tooltips
// naming addresses and records, written through the same replacement as every output.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapemap = TAPEMAP_PATH;

RunResult run(const TempDir& dir, const std::string& program,
              const std::vector<std::string>& args) {
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram(program, args, "", options);
}

RunResult shell(const TempDir& dir, const std::string& command) {
  return run(dir, "/bin/sh", {"-c", command});
}

bool have(const std::string& command) {
  return runProgram("/bin/sh", {"-c", "command -v " + command}, "").exitCode == 0;
}

// Every state of the legend at an address of its own: loaded once at 001000, loaded again with
// the same words at 002000, with other words at 003000, a checksum error at 004000.
std::string everyState() {
  return record(01000, {1}) + record(02000, {5}) + record(02000, {5}) + record(03000, {1}) +
         record(03000, {2}) + record(04000, {1}, 0) + zeros(20);
}

struct Pixels {
  int width = 0, height = 0;
  std::string rgb;
  std::string at(int x, int y) const {
    char hex[8];
    const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + 3 * (y * width + x);
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", p[0], p[1], p[2]);
    return hex;
  }
};

// A binary PPM (P6, maxval 255) as pngtopnm writes it.
Pixels readPpm(const std::string& ppm) {
  Pixels pixels;
  int maxval = 0;
  int consumed = 0;
  EXPECT_EQ(
      std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &pixels.width, &pixels.height, &maxval, &consumed),
      3);
  EXPECT_EQ(maxval, 255);
  pixels.rgb = ppm.substr(consumed + 1);
  EXPECT_EQ(pixels.rgb.size(), static_cast<std::size_t>(3 * pixels.width * pixels.height));
  return pixels;
}

// The middle of the square of `address`: the grid starts at (56, 28), 256 addresses a row, each
// 2 pixels square.
std::string colourAt(const Pixels& pixels, std::uint32_t address) {
  return pixels.at(56 + static_cast<int>(address % 256) * 2 + 1,
                   28 + static_cast<int>(address / 256) * 2 + 1);
}

TEST(TapemapSvg, ARendererDrawsTheLegendsColours) {
  if (!have("xmllint") || !have("rsvg-convert") || !have("pngtopnm"))
    GTEST_SKIP() << "xmllint, rsvg-convert or pngtopnm is not installed";
  TempDir dir;
  dir.write("t.abs", everyState());
  RunResult drawn = run(dir, kTapemap, {"--svg", "-o", "t.svg", "t.abs"});
  EXPECT_EQ(drawn.out, "");
  EXPECT_EQ(drawn.err, "");
  EXPECT_EQ(drawn.exitCode, 2);  // the checksum error
  RunResult lint = shell(dir, "xmllint --noout t.svg");
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
  RunResult rendered = shell(dir, "rsvg-convert t.svg -o t.png && pngtopnm t.png");
  ASSERT_EQ(rendered.exitCode, 0) << rendered.err;
  Pixels pixels = readPpm(rendered.out);
  EXPECT_EQ(colourAt(pixels, 01000), "#2e8b57");
  EXPECT_EQ(colourAt(pixels, 02000), "#1e90ff");
  EXPECT_EQ(colourAt(pixels, 03000), "#ff8c00");
  EXPECT_EQ(colourAt(pixels, 04000), "#dc143c");
  for (std::uint32_t address : {0u, 01001u, 0777u, 0177777u})
    EXPECT_EQ(colourAt(pixels, address), "#e8e8e8") << address;
}

TEST(TapemapSvg, EachRunHasItsTooltip) {
  TempDir dir;
  dir.write("t.abs", everyState() + record(0177776, {1, 2, 3}));
  RunResult drawn = run(dir, kTapemap, {"--svg", "t.abs"});
  const std::string titles[] = {
      "<title>001000, 1 word: loaded once; record 1</title>",
      "<title>002000, 1 word: loaded again, the same words; records 2-3</title>",
      "<title>003000, 1 word: loaded again, other words; records 4-5</title>",
      "<title>004000, 1 word: in a damaged record; record 6</title>",
      // A record past 177777 is two runs, one at each end of memory.
      "<title>000000, 1 word: loaded once; record 7</title>",
      "<title>177776-177777, 2 words: loaded once; record 7</title>",
  };
  for (const std::string& title : titles)
    EXPECT_NE(drawn.out.find(title), std::string::npos) << title;
  // Records that follow each other are one run, as the map names them; past eight runs the
  // rest are "more".
  std::string many;
  for (std::uint16_t i = 0; i < 12; ++i)
    many += record(static_cast<std::uint16_t>(010000 + i), {i});
  for (std::uint16_t i = 0; i < 10; ++i)
    many += record(static_cast<std::uint16_t>(020000 + i), {i}) + record(0, {0});
  dir.write("many.abs", many);
  RunResult runs = run(dir, kTapemap, {"--svg", "many.abs"});
  EXPECT_NE(runs.out.find("<title>010000-010013, 12 words: loaded once; records 1-12</title>"),
            std::string::npos);
  EXPECT_NE(runs.out.find("; records 13, 15, 17, 19, 21, 23, 25, 27 and more</title>"),
            std::string::npos)
      << runs.out.substr(runs.out.find("020000"), 200);
  EXPECT_EQ(drawn.out.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg ", 0), 0u);
  EXPECT_EQ(drawn.out.substr(drawn.out.size() - 7), "</svg>\n");
  // Standard output and a file get the same document.
  ASSERT_EQ(run(dir, kTapemap, {"--svg", "--output=t.svg", "t.abs"}).exitCode, 2);
  EXPECT_EQ(dir.read("t.svg"), drawn.out);
  EXPECT_EQ(run(dir, kTapemap, {"--svg", "-o", "-", "t.abs"}).out, drawn.out);
}

// A name of any bytes in the document's title stays well-formed XML.
TEST(TapemapSvg, AnyNameGivesAWellFormedDocument) {
  if (!have("xmllint")) GTEST_SKIP() << "xmllint is not installed";
  TempDir dir;
  const std::string name = "a<b>&\"c\x01\xff.abs";
  dir.write(name, record(01000, {1}) + zeros(20));
  ASSERT_EQ(run(dir, kTapemap, {"--svg", "-o", "n.svg", name}).exitCode, 0);
  RunResult lint = shell(dir, "xmllint --noout n.svg");
  EXPECT_EQ(lint.exitCode, 0) << lint.err;
}

// The output is replaced only when complete: a failure leaves it as it was, and the tape image
// is never its own output.
TEST(TapemapSvg, WrittenAsEveryOutputIs) {
  TempDir dir;
  dir.write("t.abs", record(01000, {1}) + zeros(20));
  dir.write("old.svg", "earlier");
  RunResult missing = run(dir, kTapemap, {"--svg", "-o", "old.svg", "missing.abs"});
  EXPECT_EQ(missing.err, "tapemap: missing.abs: No such file or directory\n");
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(dir.read("old.svg"), "earlier");
  RunResult itself = run(dir, kTapemap, {"--svg", "-o", "t.abs", "t.abs"});
  EXPECT_EQ(itself.err, "tapemap: t.abs: is the tape image itself\n");
  EXPECT_EQ(itself.exitCode, 1);
  EXPECT_EQ(dir.read("t.abs"), record(01000, {1}) + zeros(20));
  RunResult nodir = run(dir, kTapemap, {"--svg", "-o", "nodir/x.svg", "t.abs"});
  EXPECT_EQ(nodir.err, "tapemap: nodir/x.svg: No such file or directory\n");
  EXPECT_EQ(nodir.exitCode, 1);
  RunResult full = run(dir, kTapemap, {"--svg", "-o", "/dev/full", "t.abs"});
  EXPECT_EQ(full.err, "tapemap: /dev/full: No space left on device\n");
  EXPECT_EQ(full.exitCode, 1);
  ASSERT_EQ(run(dir, kTapemap, {"--svg", "-o", "old.svg", "t.abs"}).exitCode, 0);
  EXPECT_EQ(dir.read("old.svg").rfind("<?xml", 0), 0u);
  EXPECT_EQ(dir.entries(), "old.svg\nt.abs\n");
}

}  // namespace
