#include "program/failure.h"

#include "program/report.h"
#include "program/start.h"
#include "tapecore/file_identity.h"

namespace program {

std::string causeWords(const Tool& tool, std::error_code cause) {
  if (cause == tapecore::sameFileError()) return std::string(tool.sameFile);
  return cause.message();
}

void reportFailure(const Tool& tool, const Failure& failure) {
  if (!failure) return;
  std::string file = failure.file;
  if (failure.line != 0) file.append(":").append(std::to_string(failure.line));
  report(tool.name, file, causeWords(tool, failure.cause));
}

int fail(const Tool& tool, const Failure& failure, const Failure& closing) {
  for (const Failure* one : {&failure, &closing})
    if (one->cause == std::errc::broken_pipe && one->file == kStandardOutputName) endByBrokenPipe();
  reportFailure(tool, failure);
  reportFailure(tool, closing);
  return tool.failedStatus;
}

}  // namespace program
