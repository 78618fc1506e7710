/*
 * Runs whole argument lists through program::parseCommandLine and compares the outcome, flattened
 * to one string by parse, with the string expected. One tool description has options and the other
 * takes operands only, so the same helper covers both ways of reading. A table row holds the
 * arguments without the program name; a failing row is labelled with its first argument, so a row
 * must have at least one.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using program::CommandLine;

// Ids of options without a short letter start above the range of a byte, so they cannot collide
// with a letter used as an id, such as 'c', which is 99.
constexpr int kNoLeader = 256;
constexpr int kChecksum = 257;
// The name check is also the beginning of checksum, so --check must match exactly while --che fits
// both. The last entry has an empty long name and can be given only as -q.
constexpr program::Option kOptions[] = {
    {'o', 'o', "output", "a file"},
    {kNoLeader, 0, "no-leader"},
    {'c', 0, "check"},
    {kChecksum, 0, "checksum"},
    {'q', 'q', ""},
};
const program::Tool kTool{"tool", "Usage: tool\n", "", kOptions};
const program::Tool kOperandsOnly{"tool", "Usage: tool\n", "", {}, true};

// The whole reading in one line: "h V" for the requests, the options as ID=VALUE, then the
// operands after "|", or the usage error alone.
std::string parse(const program::Tool& tool, std::vector<std::string> args) {
  std::vector<const char*> argv = {"build/bin/tool"};
  // The pointers refer to the strings in args, which live until parse returns.
  for (const std::string& arg : args)
    argv.push_back(arg.c_str());
  CommandLine line = program::parseCommandLine(tool, static_cast<int>(argv.size()), argv.data());
  // An error hides the rest: -h -x gives only the message about -x, without the "h ".
  if (!line.wrong.empty()) return line.wrong;
  std::string shown;
  if (line.help) shown += "h ";
  if (line.version) shown += "V ";
  for (const program::GivenOption& option : line.options)
    shown += std::to_string(option.id) + "=" + option.value + " ";
  shown += "|";
  for (const std::string& operand : line.operands)
    shown += " " + operand;
  return shown;
}

// The letter is 111 in ASCII, so a shown -o or --output begins with "111=".
const std::string o = std::to_string('o') + "=";

TEST(ParseCommandLine, OptionsAmongOperands) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"a", "-o", "out", "b"}, o + "out | a b"},
      {{"-oout", "-"}, o + "out | -"},
      {{"--output=x"}, o + "x |"},
      {{"--output="}, o + " |"},
      {{"--out", "x", "--no"}, o + "x 256= |"},
      {{"-o", "--"}, o + "-- |"},  // a value is taken as it stands
      {{"-hV"}, "h V |"},
      {{"-qh"}, "h 113= |"},
      {{"--he", "--vers"}, "h V |"},
      {{"--check"}, "99= |"},  // the exact name, though another begins with it
      {{"a", "--", "-o", "--help", "-"}, "| a -o --help -"},
      {{"-o", "x", "-o", "y"}, o + "x " + o + "y |"},  // the tool decides about repeats
  };
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(parse(kTool, args), expected) << args.front();
}

// The message gives the option's own name, not what was typed: --out without a value is reported
// as '--output', and -Vo as '-o'.
TEST(ParseCommandLine, UsageErrorsNameTheOptionItself) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-xV"}, "unknown option '-x'"},
      {{"-Vx", "a"}, "unknown option '-x'"},
      {{"-xo", "f", "a"}, "unknown option '-x'"},
      {{"--bogus", "-o", "x"}, "unknown option '--bogus'"},
      {{"--bogus=1"}, "unknown option '--bogus'"},
      {{"--che"}, "unknown option '--che'"},  // check or checksum
      {{"x.abs", "-o"}, "option '-o' needs a file"},
      {{"-Vo"}, "option '-o' needs a file"},
      {{"--out"}, "option '--output' needs a file"},
      {{"--no-leader=1"}, "option '--no-leader' takes no value"},
      {{"--=x"}, "unknown option '--'"},  // no match for the short-only -q
      {{"-h", "-x"}, "unknown option '-x'"},
  };
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(parse(kTool, args), expected) << args.front();
}

// Here -x and even -hV are operands, since a request counts only as a whole argument. Reading ends
// at the first request, so a -h -x keeps a and drops -x. The first -- is removed and what follows
// it is taken as operands.
TEST(ParseCommandLine, OperandsOnlyTakesWholeArgumentsAndTheFirstRequest) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-x", "--", "-h"}, "| -x -h"},        {{"a", "-h", "-x"}, "h | a"}, {{"-V", "-h"}, "V |"},
      {{"-hV", "--he", "-"}, "| -hV --he -"}, {{"--", "--"}, "| --"},
  };
  for (const auto& [args, expected] : cases)
    EXPECT_EQ(parse(kOperandsOnly, args), expected) << args.front();
}

}  // namespace
