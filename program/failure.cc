#include "program/failure.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <string_view>

#include "console/terminal.h"
#include "sysio/sysio.h"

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

namespace {

// The report of a failed allocation, made while there was room, and the status to end with.
char gNoMemoryReport[128];
std::size_t gNoMemoryLength = 0;
int gNoMemoryStatus = 1;

void endForWantOfMemory() {
  sysio::writeAll(STDERR_FILENO, gNoMemoryReport, gNoMemoryLength);
  console::endWithTerminalRestored(gNoMemoryStatus);
}

}  // namespace

void endOnFailedAllocation(const Tool& tool) {
  constexpr std::string_view kCause = ": Cannot allocate memory\n";
  std::size_t name = std::min(tool.name.size(), sizeof gNoMemoryReport - kCause.size());
  std::copy_n(tool.name.data(), name, gNoMemoryReport);
  std::copy(kCause.begin(), kCause.end(), gNoMemoryReport + name);
  gNoMemoryLength = name + kCause.size();
  gNoMemoryStatus = tool.failedStatus;
  std::set_new_handler(endForWantOfMemory);
}

int fail(const Tool& tool, const Failure& failure, const Failure& closing) {
  for (const Failure* one : {&failure, &closing})
    if (one->cause == std::errc::broken_pipe && one->file == kStandardOutputName) endByBrokenPipe();
  reportFailure(tool, failure);
  reportFailure(tool, closing);
  return tool.failedStatus;
}

}  // namespace program

// What ends a program when an exception is not caught. The C++ library's own handler names the
// exception's type, which takes its demangler, some 40 KiB of code that every program would load
// and whose pages would count in each one's memory; no exception is meant to reach it (a failed
// allocation ends the program above), so a short report does as well. The library reads this
// variable, and the program's own definition stands in for the library's.
namespace __cxxabiv1 {
namespace {

[[noreturn]] void endOnUncaughtException() {
  constexpr std::string_view kReport = "terminate called: an exception was not caught\n";
  sysio::writeAll(STDERR_FILENO, kReport.data(), kReport.size());
  std::abort();
}

}  // namespace

// NOLINTNEXTLINE: the name the C++ library reads
std::terminate_handler __terminate_handler = endOnUncaughtException;

}  // namespace __cxxabiv1
