// Runs the built tapemap and tapediff with --picture and compares the grid exactly, at 80 and
// 40 columns, with and without colour; and on a pseudo-terminal, whose width and colour the
// picture takes when asked for nothing else.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tapecore/record.h"
#include "tests/support/process.h"
#include "tests/support/pty_session.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapemap = TAPEMAP_PATH;
const std::string kTapediff = TAPEDIFF_PATH;

// A program run with COLUMNS set as given ("" for unset) and NO_COLOR unset.
RunResult runWith(const TempDir& dir, const std::string& columns, const std::string& program,
                  const std::vector<std::string>& args) {
  std::vector<std::string> all = {"-u", "NO_COLOR", "-u", "COLUMNS"};
  if (!columns.empty()) all.push_back("COLUMNS=" + columns);
  all.push_back(program);
  all.insert(all.end(), args.begin(), args.end());
  RunOptions options;
  options.workingDirectory = dir.path();
  return runProgram("/usr/bin/env", all, "", options);
}

struct Cell {
  int row, column;
  char symbol;
};

// The 32 rows of a picture `columns` cells wide: every cell '.', but `cells`.
std::string rows(int columns, const std::vector<Cell>& cells) {
  std::vector<std::string> lines(32, std::string(columns, '.'));
  for (const Cell& cell : cells)
    lines[cell.row][cell.column] = cell.symbol;
  std::string text;
  for (int row = 0; row < 32; ++row)
    text += tapecore::formatOctal6(row * 04000) + " " + lines[row] + "\n";
  return text;
}

// The same rows in colour, where no two marked cells stand side by side: each cell's character
// between the SGR sequence of its colour and the one that ends it.
std::string colouredRows(int columns, const std::vector<Cell>& cells) {
  const std::map<char, std::string> colours = {
      {'#', "32"}, {'=', "36"}, {'~', "33"}, {'!', "1;31"}};
  std::vector<std::string> lines(32);
  for (int row = 0; row < 32; ++row) {
    for (int column = 0; column < columns; ++column) {
      char symbol = '.';
      for (const Cell& cell : cells)
        if (cell.row == row && cell.column == column) symbol = cell.symbol;
      lines[row] += symbol == '.' ? "." : "\x1b[" + colours.at(symbol) + "m" + symbol + "\x1b[0m";
    }
  }
  std::string text;
  for (int row = 0; row < 32; ++row)
    text += tapecore::formatOctal6(row * 04000) + " " + lines[row] + "\n";
  return text;
}

std::string mapLegend(const std::string& cell) {
  return "cell: " + cell +
         " addresses, row: 4000 (octal)\n"
         "  .  not loaded\n"
         "  #  loaded once\n"
         "  =  loaded again, the same words\n"
         "  ~  loaded again, other words\n"
         "  !  in a damaged record\n";
}

// One record; one past 177777; overlaps with the same and with other words; a checksum error
// and a cut record. Each cell at 80 columns (32 addresses) and at 40 (64 addresses).
TEST(TapemapPicture, SmallImagesAtBothWidths) {
  struct Case {
    std::string image;
    std::vector<Cell> at80, at40;
    int status;
  };
  const Case cases[] = {
      {record(01000, {1, 2, 3}) + zeros(20), {{0, 16, '#'}}, {{0, 8, '#'}}, 0},
      {record(0177776, {1, 2, 3}) + zeros(20),
       {{0, 0, '#'}, {31, 63, '#'}},
       {{0, 0, '#'}, {31, 31, '#'}},
       0},
      {record(02000, {1, 2, 3}) + record(02001, {2, 9}) + record(010000, {5}) +
           record(010000, {5}) + zeros(20),
       {{0, 32, '~'}, {2, 0, '='}},
       {{0, 16, '~'}, {2, 0, '='}},
       0},
      // Damage outweighs an overlap in its cell; a sound record beside it in the same cell too.
      {record(020000, {1, 2}, 0) + record(020001, {7}) + record(020002, {1}) +
           record(030000, {1, 2, 3}).substr(0, 8),
       {{4, 0, '!'}, {6, 0, '!'}},
       {{4, 0, '!'}, {6, 0, '!'}},
       2},
  };
  TempDir dir;
  for (const Case& c : cases) {
    dir.write("t.abs", c.image);
    RunResult wide = runWith(dir, "", kTapemap, {"--picture", "t.abs"});
    EXPECT_EQ(wide.out, rows(64, c.at80) + mapLegend("40"));
    EXPECT_EQ(wide.err, "");
    EXPECT_EQ(wide.exitCode, c.status);
    RunResult narrow = runWith(dir, "40", kTapemap, {"--picture", "--color=never", "t.abs"});
    EXPECT_EQ(narrow.out, rows(32, c.at40) + mapLegend("100"));
    EXPECT_EQ(narrow.exitCode, c.status);
    for (const auto& [columns, cells] : {std::pair{64, c.at80}, std::pair{32, c.at40}}) {
      RunResult coloured = runWith(dir, columns == 64 ? "80" : "40", kTapemap,
                                   {"--picture", "--color=always", "t.abs"});
      EXPECT_EQ(coloured.out.substr(0, coloured.out.find("cell:")), colouredRows(columns, cells));
    }
  }
  // Narrower than a row of the fewest cells: the whole picture still, in rows of 8 cells.
  RunResult narrowest = runWith(dir, "10", kTapemap, {"--picture", "t.abs"});
  EXPECT_EQ(narrowest.out, rows(8, {{4, 0, '!'}, {6, 0, '!'}}) + mapLegend("400"));
}

TEST(TapemapPicture, ColourWhereAskedFor) {
  TempDir dir;
  dir.write("t.abs", record(01000, {1}) + record(01100, {2}, 0) + zeros(20));
  RunResult colour = runWith(dir, "40", kTapemap, {"--picture", "--color=always", "t.abs"});
  std::string first = colour.out.substr(0, colour.out.find('\n') + 1);
  EXPECT_EQ(first, "000000 ........\x1b[32m#\x1b[0m\x1b[1;31m!\x1b[0m......................\n");
  EXPECT_NE(colour.out.find("004000 ................................\n"), std::string::npos);
  EXPECT_EQ(colour.out.substr(colour.out.find("cell:")),
            "cell: 100 addresses, row: 4000 (octal)\n"
            "  .  not loaded\n"
            "  \x1b[32m#\x1b[0m  loaded once\n"
            "  \x1b[36m=\x1b[0m  loaded again, the same words\n"
            "  \x1b[33m~\x1b[0m  loaded again, other words\n"
            "  \x1b[1;31m!\x1b[0m  in a damaged record\n");
  // Not a terminal: no colour unless always.
  for (const char* choice : {"--color=auto", "--color=never", "--picture"}) {
    RunResult plain = runWith(dir, "40", kTapemap, {"--picture", choice, "t.abs"});
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << choice;
    EXPECT_EQ(plain.exitCode, 2);
  }
}

// On a terminal the picture fits its width and is coloured, unless NO_COLOR (not empty) or
// TERM=dumb says otherwise, or --color=never; COLUMNS, when set, goes before the terminal's.
TEST(TapemapPicture, ATerminalsWidthAndColour) {
  TempDir dir;
  dir.write("t.abs", record(01000, {1}) + zeros(20));
  const std::string wide = "000000 ................\x1b[32m#\x1b[0m";
  const std::string narrow = "000000 ........\x1b[32m#\x1b[0m";
  const std::tuple<std::vector<std::string>, int, std::string> cases[] = {
      {{"-u", "NO_COLOR", "-u", "COLUMNS", "TERM=xterm"}, 40, narrow},
      {{"-u", "NO_COLOR", "-u", "COLUMNS", "TERM=xterm"}, 100, wide},
      {{"-u", "NO_COLOR", "COLUMNS=80", "TERM=xterm"}, 40, wide},
      {{"-u", "COLUMNS", "NO_COLOR=", "TERM=xterm"}, 40, narrow},
      {{"-u", "COLUMNS", "NO_COLOR=1", "TERM=xterm"},
       40,
       "000000 ........#......................."},
      {{"-u", "NO_COLOR", "-u", "COLUMNS", "TERM=dumb"}, 40, "000000 ........#......."},
  };
  for (const auto& [environment, columns, expected] : cases) {
    std::vector<std::string> args = environment;
    args.insert(args.end(), {kTapemap, "--picture", "t.abs"});
    PtySession session("/usr/bin/env", args, dir.path(), 24, columns);
    ASSERT_TRUE(session.waitExit());
    EXPECT_EQ(session.exitCode(), 0);
    EXPECT_NE(session.output().find(expected), std::string::npos) << session.output();
  }
  PtySession never(
      "/usr/bin/env",
      {"-u", "NO_COLOR", "TERM=xterm", kTapemap, "--picture", "--color=never", "t.abs"}, dir.path(),
      24, 40);
  ASSERT_TRUE(never.waitExit());
  EXPECT_EQ(never.output().find('\x1b'), std::string::npos);
}

TEST(TapediffPicture, TheAddressesThatDifferMarked) {
  TempDir dir;
  dir.write("a.abs", record(01000, {1, 2}) + record(02000, {1}) + record(04000, {1}) + zeros(20));
  dir.write("b.abs", record(01000, {1, 2}) + record(03000, {1}) + record(04000, {2}) + zeros(20));
  RunResult result = runWith(dir, "", kTapediff, {"--picture", "a.abs", "b.abs"});
  EXPECT_EQ(result.out, rows(64, {{0, 16, '#'}, {0, 32, '<'}, {0, 48, '>'}, {1, 0, 'X'}}) +
                            "cell: 40 addresses, row: 4000 (octal)\n"
                            "  .  loaded by neither\n"
                            "  #  the same in both\n"
                            "  <  loaded by a only\n"
                            "  >  loaded by b only\n"
                            "  X  other words, or some of each\n");
  EXPECT_EQ(result.exitCode, 1);
  // Some of each in one cell of 64 addresses at 40 columns; the same loads still drawn.
  RunResult narrow =
      runWith(dir, "40", kTapediff, {"--picture", "--color=always", "a.abs", "b.abs"});
  EXPECT_EQ(narrow.out.substr(0, narrow.out.find('\n')),
            "000000 ........\x1b[32m#\x1b[0m.......\x1b[35m<\x1b[0m.......\x1b[34m>\x1b[0m.......");
  RunResult same = runWith(dir, "", kTapediff, {"--picture", "a.abs", "a.abs"});
  EXPECT_EQ(same.out.substr(0, same.out.find('\n')),
            "000000 ................#...............#...............................");
  EXPECT_EQ(same.exitCode, 0);
}

TEST(TapemapPicture, OptionsThatCannotGoTogether) {
  TempDir dir;
  dir.write("t.abs", record(01000, {1}) + zeros(20));
  const std::pair<std::vector<std::string>, std::string> wrong[] = {
      {{"--picture", "--color=sometimes", "t.abs"},
       "tapemap: --color takes auto, always or never, not 'sometimes'\n"},
      {{"--json", "--picture", "t.abs"},
       "tapemap: --json, --picture and --svg exclude each other\n"},
      {{"--picture", "-o", "x.svg", "t.abs"}, "tapemap: -o is for --svg\n"},
      {{"--svg", "t.abs", "t.abs"}, "tapemap: --svg takes one tape image\n"},
  };
  for (const auto& [args, message] : wrong) {
    RunResult result = runWith(dir, "", kTapemap, args);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), message);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.exitCode, 1);
  }
  RunResult diff = runWith(dir, "", kTapediff, {"--picture", "--color=x", "t.abs", "t.abs"});
  EXPECT_EQ(diff.err.substr(0, diff.err.find('\n') + 1),
            "tapediff: --color takes auto, always or never, not 'x'\n");
  EXPECT_EQ(diff.exitCode, 2);
}

}  // namespace
