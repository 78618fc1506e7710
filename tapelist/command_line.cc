/*
 * Chooses between listing one tape image into a file and verifying several, and hands each image
 * to listTape. The operands are checked against the options before any file is touched. One
 * ListState serves the whole run, and with --json it also points to a report whose output is
 * attached before the first image and closed after the last.
 */
#include "tapelist/command_line.h"

#include <string>
#include <string_view>
#include <vector>

#include "program/command_line.h"
#include "program/status.h"
#include "tapelist/pass.h"

namespace tapelist {
namespace {

using program::kStatusDamaged;
using program::kStatusFailed;
using program::kStatusSound;

constexpr std::string_view kHelp =
    "Write an octal listing of a tape image and verify its checksums.\n"
    "Without arguments, ask for the tape image and the listing in a dialogue.\n"
    "\n"
    "  IMAGE LISTING   list IMAGE into LISTING (- for standard output); an IMAGE -\n"
    "                  is standard input; a LISTING that holds a tape image is never\n"
    "                  replaced\n"
    "      --check     verify every IMAGE and write no listing\n"
    "      --json      with --check: a line of JSON for each IMAGE (see tapelist(1))\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "      --          end the options\n"
    "\n"
    "Checksum errors, tape images that end too soon and data after a trailer are reported\n"
    "on standard error.\n"
    "Exit status: 0 every tape image is sound, 2 one is damaged or holds data that was\n"
    "not read, 1 a failure.\n";

// The letter serves only as an id: the table below gives 0 where a short letter would stand, so
// there is no -c.
constexpr int kCheck = 'c';
constexpr int kJson = 256;
constexpr program::Option kOptions[] = {{kCheck, 0, "check"}, {kJson, 0, "json"}};

// What is wrong with the operands of a command line whose options were read; empty when
// nothing is.
std::string checkOperands(const program::CommandLine& line, bool check, bool json) {
  // Asked first, so "--json a.abs a.lst" is told about --check although its two operands alone
  // would make a valid listing.
  if (json && !check) return "--json needs --check";
  if (check && line.operands.empty()) return "--check needs a tape image";
  // Exactly two: runCommandLine indexes operands 0 and 1 without looking again, and a third name
  // is refused rather than ignored.
  if (!check && line.operands.size() != 2)
    return "a tape image and a listing are needed, or --check";
  return "";
}

// Only presence counts, so an option given twice acts as if given once.
bool given(const program::CommandLine& line, int id) {
  for (const program::GivenOption& option : line.options)
    if (option.id == id) return true;
  return false;
}

}  // namespace

const program::Tool kTool{
    .name = "tapelist",
    .usage =
        "Usage: tapelist\n"
        "       tapelist IMAGE LISTING\n"
        "       tapelist --check [--json] IMAGE...\n",
    .help = kHelp,
    .options = kOptions,
    .sameFile = "is the tape image itself",
};

int runCommandLine(int argc, char** argv) {
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  bool check = given(line, kCheck), json = given(line, kJson);
  if (line.runs()) line.wrong = checkOperands(line, check, json);
  if (!line.runs()) return program::answer(kTool, line);
  ListState state;
  state.mode = check ? PassMode::check : PassMode::listing;
  if (!check) return listTape(state, line.operands[0], line.operands[1]);
  // Lives in this frame because state.json keeps a pointer to it; it has to outlast the loop over
  // the images.
  CheckJson report;
  if (json) {
    // Attached before any image is read, so a failure here ends the run with no image verified.
    if (auto failure = program::attachStandardOutput(report.out))
      return program::fail(kTool, failure);
    state.json = &report;
  }
  int status = kStatusSound;
  // A bad image does not stop the loop; the later ones are still verified. Statuses 0, 2, 0 end as
  // 2. The listing name is empty because check mode writes none.
  for (const std::string& tapeName : line.operands)
    status = program::worseStatus(status, listTape(state, tapeName, ""));
  // The status so far goes into the closing, and what the closing returns is the exit status.
  // Without --json nothing was attached, so nothing is closed.
  return json ? program::closeStandardOutput(kTool, report.out, status) : status;
}

}  // namespace tapelist
