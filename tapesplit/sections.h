// The steps of a split: hold the input, write each section to an output of its own and put them
// in place, or with --dry-run only find what each holds. A step that fails hands back the cause
// and the file it concerns; failSplit, the one error path, reports it.
//
// A section's name carries its number, filled with 0 to one width from ten sections on, so the
// names are known only once the sections are counted. A tape of fewer than ten is read once,
// each output opened as its section begins and its damage held back until the names are sure;
// a tenth section starts the split over: the sections counted by a first reading, an output
// opened for each before any byte is written, and a second reading to write them. So the input
// must be read again: a named file through the descriptor opened first; standard input, or any
// file that cannot be read again (a pipe, a terminal), copied first into a file that no name
// holds. Every section goes to a new file (tapecore/replacement.h), and none takes its name
// until all are written in full: a run that fails before leaves no section behind, and a
// signal leaves none either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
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
  int input = -1;          ///< the input held open for every reading
  bool ownsInput = false;  ///< `input` is closed at the end (it is not standard input)
  tapecore::FileIdentity inputIdentity;
  /// The sections are numbered as if fewer than ten, each output opened as its section begins;
  /// a tenth section stops the reading, which starts over once the sections are counted.
  bool guessing = false;
  std::uint64_t sections = 0;  ///< counted, or found by a reading that guessed right
  std::size_t width = 1;       ///< digits of a section's number
  std::vector<std::unique_ptr<tapecore::Replacement>> outputs;  ///< one for each section opened
  std::vector<int> descriptors;                                 ///< the files they write to
  std::vector<Section> written;  ///< what each section holds, once written (or told)
  /// Damage found while guessing, named once the sections' names are sure: the name and the text.
  std::vector<std::pair<std::string, std::string>> heldReports;
  bool damaged = false;      ///< a section holds damage
  tapecore::OutputFile out;  ///< standard output
};

/// The prefix of the sections' names that FILE gives when -p is not: its last component without
/// ".abs", so that the sections land in the current directory; empty for standard input.
std::string defaultPrefix(const std::string& file);

/// The name of section `number` (from 1): PREFIX-K.abs, K in `width` digits filled with 0.
std::string sectionName(const std::string& prefix, std::uint64_t number, std::size_t width);

/// Holds the input open, from its name or from standard input.
program::Failure openInput(SplitState& state);

/// Reads the input once, numbering the sections as if fewer than ten, and writes each to its
/// output (or with --dry-run only finds what it holds); damage is named once the reading is
/// done. A tenth section, or more damage than is held back, stops the reading with a failure
/// for which startsOver is true: then splitCounted does the split.
program::Failure splitAtOnce(SplitState& state);
bool startsOver(const program::Failure& failure);

/// Lets go of what an earlier reading opened, reads the input once to count its sections, opens
/// an output for every section before any byte is written, and reads it again to write them.
/// Damage is named on standard error as it is found.
program::Failure splitCounted(SplitState& state);

/// Reads the input once to count its sections, and sets the width of their numbers.
program::Failure countSections(SplitState& state);

/// Opens the output of section `number`, whose name that cannot be written (a directory, a
/// missing directory, the input itself, another section's file) fails; with --dry-run only the
/// input is refused.
program::Failure openOutput(SplitState& state, std::uint64_t number);

/// Opens an output for every section counted.
program::Failure openOutputs(SplitState& state);

/// Reads the input and hands every section to its output, as splitAtOnce and splitCounted say.
program::Failure writeSections(SplitState& state);

/// Puts every section in place, in order.
program::Failure placeSections(SplitState& state);

/// One line on standard output for each section written (or told).
void showSections(SplitState& state);

/// Abandons every output opened; their names keep their earlier content.
void abandonOutputs(SplitState& state);

/// Lets go of the input.
void closeInput(SplitState& state);

/// The one error path: every output abandoned, the input let go, the file and the cause on
/// standard error. Returns the status 1.
int failSplit(SplitState& state, const program::Failure& failure);

}  // namespace tapesplit
