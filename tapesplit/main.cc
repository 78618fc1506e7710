// tapesplit: writes each section of a tape image as a tape image of its own.
//
//   tapesplit [--zeros N] [-p PREFIX] [-n] FILE
//
// A section is the records between runs of at least N zero bytes (4 unless --zeros says
// otherwise, where tapejoin stops), each written as PREFIX-1.abs, PREFIX-2.abs, ... with a leader
// and a trailer of 20 zeros (tapesplit/split.h). One line per section on standard output tells
// its name, its records and words and where they stand in FILE; --dry-run tells it without
// writing. The sections take their names only when all of them are written (tapesplit/sections.h).
//
// Exit status: 0 written and sound; 2 written, but a section holds a checksum error, a record cut
// off or a delimiter that is not 0, each named on standard error with its section; 1 not done
// (a file that cannot be read or written, a wrong command line), with no section written.
#include <string>
#include <string_view>

#include "program/command_line.h"
#include "program/failure.h"
#include "program/output.h"
#include "program/report.h"
#include "program/start.h"
#include "program/status.h"
#include "tapesplit/command_line.h"
#include "tapesplit/sections.h"
#include "tapesplit/split.h"

namespace {

using program::kStatusDamaged;
using program::kStatusSound;
using tapesplit::kTool;
using tapesplit::Options;
using tapesplit::SplitState;

int endSplit(SplitState& state) {
  tapesplit::closeInput(state);
  return program::closeStandardOutput(kTool, state.out,
                                      state.damaged ? kStatusDamaged : kStatusSound);
}

int split(const Options& options) {
  SplitState state;
  state.options = options;
  if (auto failure = tapesplit::openInput(state)) return tapesplit::failSplit(state, failure);
  program::Failure failure = tapesplit::splitAtOnce(state);
  if (tapesplit::startsOver(failure)) failure = tapesplit::splitCounted(state);
  if (failure) return tapesplit::failSplit(state, failure);
  if (state.sections == 0) {
    program::report(kTool.name, state.shownInput, "no records: no section written");
    return endSplit(state);
  }
  if (!options.dryRun)
    if (auto failure = tapesplit::placeSections(state)) return tapesplit::failSplit(state, failure);
  tapesplit::showSections(state);
  return endSplit(state);
}

}  // namespace

int main(int argc, char** argv) {
  if (auto failure = program::startProgram(program::Signals::prepared))
    return program::fail(kTool, failure);
  program::CommandLine line = program::parseCommandLine(kTool, argc, argv);
  Options options;
  if (line.runs()) line.wrong = tapesplit::takeOptions(line, options);
  if (!line.runs()) return program::answer(kTool, line);
  return split(options);
}
