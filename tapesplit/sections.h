// The steps of a split: hold the input, count its sections, open an output for each, write them
// and put them in place, or show them without writing (--dry-run). A step that fails hands back
// the cause and the file it concerns; failSplit, the one error path, reports it.
//
// The input is read twice, once to count the sections, so that their names are numbered to sort
// in order before the first is opened, and once to write them: a named file through the
// descriptor opened first, standard input or any other file that cannot be read twice (a pipe,
// a terminal) copied first into a temporary file that no name holds. Every section goes to a
// temporary file of its own (tapecore/replacement.h), and none takes its name until all are
// written in full: a run that fails before leaves no section behind, and a signal removes them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "program/failure.h"
#include "tapecore/buffered_file.h"
#include "tapecore/file_identity.h"
#include "tapecore/replacement.h"
#include "tapesplit/split.h"

namespace tapesplit {

/// The name that stands for standard input as FILE.
inline constexpr std::string_view kStandardInput = "-";

struct Options {
  std::uint64_t zeros = kDefaultZeros;
  std::string prefix;  ///< before "-K.abs"; empty: from FILE's name
  bool dryRun = false;
  std::string file;
};

/// The run's state.
struct SplitState {
  Options options;
  std::string shownInput;  ///< FILE as messages name it
  int input = -1;          ///< the input held open for both readings
  bool ownsInput = false;  ///< `input` is closed at the end (it is not standard input)
  tapecore::FileIdentity inputIdentity;
  std::uint64_t sections = 0;                        ///< counted by the first reading
  std::size_t width = 1;                             ///< digits of a section's number
  std::unique_ptr<tapecore::Replacement[]> outputs;  ///< one for each section, when writing
  std::vector<int> descriptors;                      ///< the files they are written to
  std::vector<Section> written;                      ///< what each holds, once written
  bool damaged = false;                              ///< a section holds damage
  tapecore::OutputFile out;                          ///< standard output
};

/// The prefix of the sections' names that FILE gives when -p is not: its last component without
/// ".abs", so that the sections land in the current directory; empty for standard input.
std::string defaultPrefix(const std::string& file);

/// The name of section `number` (from 1): PREFIX-K.abs, K in `width` digits filled with 0.
std::string sectionName(const std::string& prefix, std::uint64_t number, std::size_t width);

/// Holds the input open, from its name or from standard input.
program::Failure openInput(SplitState& state);

/// Reads the input once to count its sections, and sets the width of their numbers.
program::Failure countSections(SplitState& state);

/// Opens a replacement for every section before any byte is written, so that a name that
/// cannot be written (a directory, a missing directory, the input itself) stops the run at once.
program::Failure openOutputs(SplitState& state);

/// For --dry-run, which opens no output: refuses a section's name that names the input.
program::Failure refuseTheInput(const SplitState& state);

/// Reads the input again and writes every section to its output, or with --dry-run shows it
/// on standard output. Damage is named on standard error with its section.
program::Failure writeSections(SplitState& state);

/// Puts every section in place, in order, and then shows them on standard output.
program::Failure placeSections(SplitState& state);

/// Lets go of the input.
void closeInput(SplitState& state);

/// The one error path: every output abandoned, the input let go, the file and the cause on
/// standard error. Returns the status 1.
int failSplit(SplitState& state, const program::Failure& failure);

}  // namespace tapesplit
