/*
 * Pairs an output's error code with the name a message shows for it, and turns a failure found at
 * the end of a run into the tool's failed status. Writes in between go unchecked here, because an
 * OutputFile keeps its first write failure until close() returns it. An OutputTarget passes
 * through openTarget, then writes to its file, then one of the two closing functions.
 */
#include "program/output.h"
#include "console/visible_name.h"

#include <unistd.h>

#include "program/report.h"
#include "program/start.h"

namespace program {

Failure attachStandardOutput(tapecore::OutputFile& out) {
  // Without this test, writes would go to the /dev/null opened in the closed descriptor's place
  // and succeed, losing the output unnoticed.
  if (wasClosedAtStart(STDOUT_FILENO))
    return {std::make_error_code(std::errc::bad_file_descriptor), std::string(kStandardOutputName)};
  out.attach(STDOUT_FILENO);
  return {};
}

int closeStandardOutput(const Tool& tool, tapecore::OutputFile& out, int status) {
  if (auto error = out.close()) return fail(tool, {error, std::string(kStandardOutputName)});
  return status;
}

void writeFileHeader(tapecore::OutputFile& out, std::string_view name, bool first) {
  std::string header;
  header.append(first ? "==> " : "\n==> ").append(console::visibleName(name)).append(" <==\n");
  out.write(header.data(), header.size());
}

Failure openTarget(OutputTarget& target, const std::string& name, bool allowStandardOutput,
                   std::initializer_list<tapecore::FileIdentity> refused) {
  target.name = name;
  target.standardOutput = allowStandardOutput && name == kStandardOutput;
  // Braces evaluate left to right, so open() has run before shownName() asks which directory
  // refused; on success the result holds a name but an empty error.
  if (!target.standardOutput) return {target.file.open(name, refused), shownName(target)};
  if (auto error = tapecore::refuseSameFile(tapecore::identityOf(STDOUT_FILENO), refused))
    return {error, shownName(target)};
  return attachStandardOutput(target.file);
}

std::string shownName(const OutputTarget& target) {
  if (target.standardOutput) return std::string(kStandardOutputName);
  const std::string& directory = target.file.refusingDirectory();
  return directory.empty() ? target.name : directory;
}

Failure closeTarget(OutputTarget& target) {
  // Closing comes first because it can set the refusing directory that shownName() reads.
  std::error_code error = target.file.close();
  return {error, shownName(target)};
}

Failure closeTargetAfterFailure(OutputTarget& target) {
  std::error_code error = target.file.closeAfterFailure();
  return {error, shownName(target)};
}

int endConsole(const Tool& tool, const console::Console& console, int status) {
  // The console is no output of a command line's: a reader gone away is a failure like any other.
  if (auto error = console::outputFailure(console)) {
    reportFailure(tool, {error, std::string(kStandardOutputName)});
    return tool.failedStatus;
  }
  return status;
}

}  // namespace program
