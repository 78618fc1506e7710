// The command line every tool reads: its own options, -h/--help and -V/--version, and its
// operands; the help and version texts; the usage error.
//
// Options may stand anywhere among the operands until a first "--"; short ones may be grouped
// (-hV) and take their value joined or as the next argument (-oFILE, -o FILE); long ones may be
// shortened while they stay unambiguous and take their value after "=" or as the next argument
// (--output=FILE, --out FILE). A lone "-" is an operand.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace program {

/// An option of a tool besides -h/--help and -V/--version, which every tool has.
struct Option {
  int id = 0;                ///< what the tool calls it: its letter, or a number above 255
  char letter = 0;           ///< the short form; 0 for an option with a long form only
  std::string_view name;     ///< the long form without "--"; empty for a short form only
  std::string_view needs{};  ///< what its value is ("a file"); empty when it takes none
};

/// What a tool says of itself on its command line.
struct Tool {
  std::string_view name;   ///< the tool's name in its texts, whatever name it was started under
  std::string_view usage;  ///< the "Usage:" lines, shown above the help and below a usage error
  std::string_view help;   ///< the rest of the help text
  std::span<const Option> options{};
  /// Only whole arguments that spell -h, --help, -V, --version or a first "--" are options, and
  /// the first request for help or the version ends the reading; every other argument is an
  /// operand, one beginning with "-" too.
  bool operandsOnly = false;
  /// The status of a run that was not done, a usage error's too: 1, or tapediff's 2
  /// (program::fail).
  int failedStatus = 1;
  /// What a failure says of a file refused as the very file it would be read into or written
  /// from (tapecore::sameFileError).
  std::string_view sameFile = "is the output file";
};

/// One option as given.
struct GivenOption {
  int id = 0;
  std::string value;
  std::string spelling;  ///< as the tool's texts name it: "-o" or "--output"
};

/// What the command line asks for.
struct CommandLine {
  bool help = false;
  bool version = false;
  std::vector<GivenOption> options;  ///< in the order given
  std::vector<std::string> operands;
  std::string wrong;  ///< why the command line cannot be taken; empty when it can

  /// Neither a usage error nor a request for a text: the tool does its job.
  bool runs() const { return wrong.empty() && !help && !version; }
};

CommandLine parseCommandLine(const Tool& tool, int argc, const char* const* argv);

/// Answers a command line that does not run: a usage error, else the help (usage and help text),
/// else the version, on standard output. Returns the exit status: tool.failedStatus for a usage
/// error, and for a text that cannot be written, which is then named "tool: standard output:
/// CAUSE" on standard error; otherwise 0.
int answer(const Tool& tool, const CommandLine& line);

/// A usage error: "tool: why", the usage and a hint at --help on standard error. Returns
/// tool.failedStatus.
int usageError(const Tool& tool, std::string_view why);

/// The file name that stands for standard output on a command line (in a dialogue it is a name
/// like any other).
inline constexpr std::string_view kStandardOutput = "-";

}  // namespace program
