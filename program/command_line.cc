/*
 * Turns the arguments into a CommandLine and answers one that does not run. The parsing loop sorts
 * each argument into operands, long options or groups of short ones; options are looked up in the
 * tool's table and recorded through one function. A mistake is not printed while reading: it is
 * kept in the CommandLine, which stops the loop, and is printed by the answer. The reading
 * position is shared by reference, so that an option can consume the argument after it.
 */
#include "program/command_line.h"

#include <unistd.h>

#include "program/report.h"
#include "program/start.h"
#include "program/status.h"
#include "sysio/sysio.h"

namespace program {
namespace {

// Negative ids cannot meet the tool's own, which are letters or numbers above 255.
constexpr int kHelpId = -1;
constexpr int kVersionId = -2;
constexpr Option kHelpOption{kHelpId, 'h', "help"};
constexpr Option kVersionOption{kVersionId, 'V', "version"};

// Walks the tool's options and then the two that every tool has.
template <typename Test>
const Option* findOption(const Tool& tool, Test test) {
  // The tool's options come first, so one that uses 'h' or 'V' itself hides the common one. The
  // pointer handed back points into the tool's table and lives no longer than that.
  for (const Option& option : tool.options)
    if (test(option)) return &option;
  for (const Option* option : {&kHelpOption, &kVersionOption})
    if (test(*option)) return option;
  return nullptr;
}

const Option* findShort(const Tool& tool, char letter) {
  // A letter out of an argument is never 0, so an option with only a long form cannot match here.
  return findOption(tool, [&](const Option& option) { return option.letter == letter; });
}

// The option of exactly that name, else the only one whose name begins with it.
const Option* findLong(const Tool& tool, std::string_view name) {
  if (name.empty()) return nullptr;  // a short-only option has no long name to match
  // The exact name goes before any counting of prefixes: with options "out" and "output", --out is
  // the first of them and not ambiguous.
  if (const Option* exact = findOption(tool, [&](const Option& o) { return o.name == name; }))
    return exact;
  const Option* found = nullptr;
  int matches = 0;
  // The test returns false each time to keep the walk going over every option; the result is
  // gathered in the captured variables.
  findOption(tool, [&](const Option& option) {
    if (!option.name.empty() && option.name.starts_with(name)) {
      found = &option;
      ++matches;
    }
    return false;
  });
  // With a tool option "verbose", --ver also begins "version", which makes two matches, and the
  // caller reports it as unknown.
  return matches == 1 ? found : nullptr;
}

void take(CommandLine& line, const Option& option, std::string value, std::string spelling) {
  if (option.id == kHelpId)
    line.help = true;
  else if (option.id == kVersionId)
    line.version = true;
  else
    line.options.push_back({option.id, std::move(value), std::move(spelling)});
}

struct Arguments {
  int count;
  const char* const* values;
  int at;  // the argument being read
};

// The value of an option that needs one and has none joined to it: the next argument.
bool takeNextAsValue(Arguments& arguments, CommandLine& line, const Option& option,
                     const std::string& spelling) {
  if (arguments.at + 1 >= arguments.count) {
    line.wrong = "option '" + spelling + "' needs " + std::string(option.needs);
    return false;
  }
  // The position moves onto the value, and the parsing loop's own step then passes it. The value
  // is taken as it stands, even if it is "--" or begins with "-".
  take(line, option, arguments.values[++arguments.at], spelling);
  return true;
}

void readLong(const Tool& tool, Arguments& arguments, CommandLine& line) {
  std::string_view body = std::string_view(arguments.values[arguments.at]).substr(2);
  std::size_t equals = body.find('=');
  std::string given = "--" + std::string(body.substr(0, equals));
  const Option* option = findLong(tool, body.substr(0, equals));
  if (!option) {
    line.wrong = "unknown option '" + given + "'";
    return;
  }
  // The full name is recorded, so --out and --output leave the same spelling for later messages.
  std::string spelling = "--" + std::string(option->name);
  if (option->needs.empty()) {
    if (equals == std::string_view::npos)
      take(line, *option, "", spelling);
    else
      line.wrong = "option '" + spelling + "' takes no value";
  } else if (equals != std::string_view::npos) {
    // Only the first "=" divides: --output=a=b gives "a=b", and --output= gives an empty value
    // without touching the next argument.
    take(line, *option, std::string(body.substr(equals + 1)), spelling);
  } else {
    takeNextAsValue(arguments, line, *option, spelling);
  }
}

// A group of short options; one that needs a value takes the rest of the group, or the next
// argument.
void readShorts(const Tool& tool, Arguments& arguments, CommandLine& line) {
  std::string_view group = arguments.values[arguments.at];
  for (std::size_t i = 1; i < group.size(); ++i) {
    std::string spelling = {'-', group[i]};
    const Option* option = findShort(tool, group[i]);
    if (!option) {
      line.wrong = "unknown option '" + spelling + "'";
      return;
    }
    if (option->needs.empty()) {
      take(line, *option, "", spelling);
    } else if (i + 1 < group.size()) {
      // The rest is the value, whatever its letters: if o needs a value, -ofile gives "file" and
      // -o=x gives "=x".
      take(line, *option, std::string(group.substr(i + 1)), spelling);
      return;
    } else {
      takeNextAsValue(arguments, line, *option, spelling);
      return;
    }
  }
}

// Only whole arguments are options here; the first request decides.
bool readWhole(std::string_view argument, CommandLine& line) {
  line.help = argument == "-h" || argument == "--help";
  line.version = argument == "-V" || argument == "--version";
  if (!line.help && !line.version) line.operands.emplace_back(argument);
  return line.help || line.version;
}

}  // namespace

CommandLine parseCommandLine(const Tool& tool, int argc, const char* const* argv) {
  CommandLine line;
  Arguments arguments{argc, argv, 1};
  bool ended = false;
  for (; arguments.at < argc && line.wrong.empty(); ++arguments.at) {
    std::string_view argument = argv[arguments.at];
    // The length test makes an empty argument and a lone "-" operands, and it must come first
    // because the tests after it read the first two characters.
    if (ended || argument.size() < 2 || argument[0] != '-')
      line.operands.emplace_back(argument);
    else if (argument == "--")
      ended = true;
    else if (tool.operandsOnly) {
      if (readWhole(argument, line)) break;
    } else if (argument[1] == '-')
      readLong(tool, arguments, line);
    else
      readShorts(tool, arguments, line);
  }
  return line;
}

int answer(const Tool& tool, const CommandLine& line) {
  // A mistake outranks a request: --help followed by an unknown option is a usage error. Of the
  // two texts, help goes before the version.
  if (!line.wrong.empty()) return usageError(tool, line.wrong);
  std::string text;
  if (line.help)
    text.append(tool.usage).append(tool.help);
  else
    text.append(tool.name).append(" " TAPETOOLS_VERSION "\n");
  // A standard output closed at the start is reported without trying the write, since a file
  // opened later may have been given its number.
  std::error_code error = wasClosedAtStart(STDOUT_FILENO)
                              ? std::make_error_code(std::errc::bad_file_descriptor)
                              : sysio::writeAll(STDOUT_FILENO, text.data(), text.size());
  if (error) {
    report(tool.name, kStandardOutputName, error.message());
    return tool.failedStatus;
  }
  return kStatusSound;
}

int usageError(const Tool& tool, std::string_view why) {
  std::string text;
  text.append(tool.name).append(": ").append(why).append("\n").append(tool.usage);
  text.append("Try '").append(tool.name).append(" --help' for more information.\n");
  sysio::writeAll(STDERR_FILENO, text.data(), text.size());
  return tool.failedStatus;
}

}  // namespace program
