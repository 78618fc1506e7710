// What a program writes to: its standard output, from attaching it to the one report of its
// failure; the loop over the files of a command line, each headed "==> FILE <==" when there are
// several; an output target, a named file replaced once complete or standard output as it is,
// with the name its failures show; and the console's end, where a dialogue learns whether its
// console could be written.
//
// A program over a list of files reads, in main:
//
//   tapecore::OutputFile out;
//   if (auto failure = program::attachStandardOutput(out)) return program::fail(kTool, failure);
//   int status = program::forEachFile(out, files, [&](const std::string& name) {
//     return showFile(out, name);
//   });
//   return program::closeStandardOutput(kTool, out, status);
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "program/command_line.h"
#include "program/failure.h"
#include "program/status.h"
#include "tapecore/buffered_file.h"
#include "tapecore/file_identity.h"

namespace program {

/// Takes standard output as `out`. A standard output that was closed when the program started
/// is no output: attaching it fails with EBADF, as a write to a closed descriptor would. The
/// failure names standard output.
Failure attachStandardOutput(tapecore::OutputFile& out);

/// The one end of standard output: everything written to `out` flushed and the file closed.
/// Returns `status`; or, when standard output could not be written (at any time of the run),
/// names it on standard error ("tool: standard output: CAUSE") and returns tool.failedStatus.
int closeStandardOutput(const Tool& tool, tapecore::OutputFile& out, int status);

/// Writes the header of one file of several: "==> NAME <==", after a blank line for each file
/// but the first, as head sets them apart; the name's control characters are made visible, as
/// standard error shows them (console::visibleName).
void writeFileHeader(tapecore::OutputFile& out, std::string_view name, bool first);

/// Whether the files of a loop are headed: an output for scripts (JSON Lines) names each file in
/// its own lines instead.
enum class FileHeaders { whenSeveral, none };

/// Runs `each(name)`, which returns that file's status, for every file of `files` in turn, each
/// headed by writeFileHeader when there is more than one (unless `headers` is none), under the
/// name `shown` gives it (program::tapeImageShown where "-" is standard input) or as given;
/// stops once `out` has failed, since nothing more reaches it. Returns the worst of the files'
/// statuses (worseStatus).
template <typename Each>
int forEachFile(tapecore::OutputFile& out, const std::vector<std::string>& files, Each&& each,
                FileHeaders headers = FileHeaders::whenSeveral,
                std::string (*shown)(const std::string&) = nullptr) {
  int status = kStatusSound;
  for (std::size_t i = 0; i < files.size() && !out.error(); ++i) {
    if (files.size() > 1 && headers == FileHeaders::whenSeveral) {
      writeFileHeader(out, shown ? shown(files[i]) : files[i], i == 0);
      out.flush();  // a failure named on standard error comes under its header
    }
    status = worseStatus(status, each(files[i]));
    if (files.size() > 1) out.flush();  // each file shown once it is done, not with the next
  }
  return status;
}

/// A program's output: the file of a name, written beside it and put in its place only once
/// complete (tapecore::OutputFile::open), or standard output as it is.
struct OutputTarget {
  tapecore::OutputFile file;
  std::string name;             ///< as the user gave it
  bool standardOutput = false;  ///< standard output, not a file of that name
};

/// Opens the output `name`: standard output for kStandardOutput when `allowStandardOutput`
/// (a command line's "-"; in a dialogue "-" is a name like any other), else the file of that
/// name. Either is refused with tapecore::sameFileError() when it is one of `refused`. The
/// failure names the output as shownName does.
Failure openTarget(OutputTarget& target, const std::string& name, bool allowStandardOutput,
                   std::initializer_list<tapecore::FileIdentity> refused = {});

/// The name a failure of the output shows: "standard output", the directory that refused the
/// file (tapecore::OutputFile::refusingDirectory), or the name as given.
std::string shownName(const OutputTarget& target);

/// Writes out what is buffered and closes the output, which then takes the place of its target.
Failure closeTarget(OutputTarget& target);

/// Closes the output on the program's error path; its target keeps its earlier content. Gives
/// back only a failure that closing itself meets (tapecore::OutputFile::closeAfterFailure).
Failure closeTargetAfterFailure(OutputTarget& target);

/// The one end of a run that talks on the console: `status`, unless the console could not be
/// written (console::outputFailure), which is then named on standard error as standard output,
/// and tool.failedStatus.
int endConsole(const Tool& tool, const console::Console& console, int status);

}  // namespace program
