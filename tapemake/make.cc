#include "tapemake/make.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "program/command_line.h"
#include "program/start.h"
#include "sysio/sysio.h"
#include "tapecore/limits.h"
#include "tapemake/text.h"

namespace tapemake {
namespace {

const std::string kStandardInputName = "standard input";

void writeZeros(tapecore::OutputFile& output) {
  static_assert(tapecore::kLeaderLength == tapecore::kTrailerLength, "one run of zeros for both");
  static constexpr std::uint8_t kZeros[tapecore::kLeaderLength] = {};
  output.write(kZeros, sizeof kZeros);
}

// A text and the image cannot be one file: the image would be written over the text it is made
// from, or appended to it. Only a regular file counts, so a terminal may be both.
std::error_code refuseOutput(const tapecore::InputFile& text, const tapecore::OutputFile& output) {
  struct stat info {};
  if (fstat(text.descriptor(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  return tapecore::refuseSameFile(tapecore::identityOf(text.descriptor()),
                                  {output.identity(), output.targetIdentity()});
}

// Standard input closed at the start holds no text, which is no empty text: as cat says.
std::error_code openText(tapecore::InputFile& text, const std::string& name,
                         const tapecore::OutputFile& output) {
  if (name != kStandardInput) {
    if (auto error = text.open(name)) return error;
  } else if (program::wasClosedAtStart(STDIN_FILENO)) {
    return std::make_error_code(std::errc::bad_file_descriptor);
  } else {
    int fd = dup(STDIN_FILENO);
    if (fd < 0) return sysio::lastSystemError();
    text.attach(fd);
  }
  return refuseOutput(text, output);
}

// A line that is not a word: skipped, or wrong, with the failure. Returns false for a wrong one.
bool takeOtherLine(const LineScan& scan, const std::string& shown, std::uint64_t number,
                   program::Failure& failure) {
  TextLine line = endLine(scan);
  if (line.kind != TextLine::Kind::wrong) return true;
  failure = {line.cause, shown, number};
  return false;
}

// One line at its end: its word to the records, or why it is wrong.
// Returns false, with the failure, for a wrong line.
bool takeLine(MakeState& state, const LineScan& scan, const std::string& shown,
              std::uint64_t number, program::Failure& failure) {
  std::uint16_t address, word;
  if (!wordOf(scan, address, word)) return takeOtherLine(scan, shown, number, failure);
  addWord(state.builder, address, word, state.output.file);
  return true;
}

// Where the line from `at` on ends: at its line feed, or at `size` without one.
std::size_t lineEnd(const char* bytes, std::size_t at, std::size_t size) {
  const void* lineFeed = std::memchr(bytes + at, '\n', size - at);
  return lineFeed ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - bytes) : size;
}

// The listing's word lines from `line` on, as many as follow one another whole before `end`,
// straight into the records; returns where the first other line begins, for scanBytes.
const char* takeListingLines(MakeState& state, const char* line, const char* end,
                             std::uint64_t& number) {
  std::uint64_t lines = 0;
  std::uint16_t address, word;
  std::size_t lineFeed;
  for (; end - line >= std::ptrdiff_t{kListingLineReach} &&
         takeListingLine(line, address, word, lineFeed);
       line += lineFeed + 1) {
    addWord(state.builder, address, word, state.output.file);
    ++lines;
  }
  number += lines;
  return line;
}

}  // namespace

program::Failure openOutput(MakeState& state, const std::string& name, bool leader) {
  if (auto failure = program::openTarget(state.output, name, true)) return failure;
  if (leader) writeZeros(state.output.file);
  return {};
}

// The text is taken a buffer at a time and cut at its line feeds: the listing's word lines at
// once, any other line field by field, and a line that runs on into the next buffer goes on
// being scanned there.
program::Failure addText(MakeState& state, const std::string& name) {
  const std::string& shown = name == kStandardInput ? kStandardInputName : name;
  tapecore::InputFile text;
  if (auto error = openText(text, name, state.output.file)) return {error, shown};
  LineScan scan;
  bool lineBegun = false;
  std::uint64_t number = 1;
  program::Failure failure;
  for (;;) {
    if (auto error = text.fill(1)) return {error, shown};
    const auto* bytes = reinterpret_cast<const char*>(text.data());
    std::size_t size = text.buffered();
    if (size == 0) break;
    for (std::size_t at = 0; at < size;) {
      if (!lineBegun) at = takeListingLines(state, bytes + at, bytes + size, number) - bytes;
      if (at == size) break;
      std::size_t end = lineEnd(bytes, at, size);
      scanBytes(scan, {bytes + at, end - at});
      lineBegun = lineBegun || end > at;
      // A line known to be wrong is told at once, however much of it is still to come.
      if (knownWrong(scan)) return {endLine(scan).cause, shown, number};
      if (end == size) break;
      if (!takeLine(state, scan, shown, number, failure)) return failure;
      scan = {};
      lineBegun = false;
      ++number;
      at = end + 1;
    }
    text.consume(size);
  }
  if (lineBegun) takeLine(state, scan, shown, number, failure);
  return failure;
}

program::Failure finishOutput(MakeState& state) {
  endRecord(state.builder, state.output.file);
  writeZeros(state.output.file);
  return program::closeTarget(state.output);
}

program::Failure closeAfterFailure(MakeState& state) {
  return program::closeTargetAfterFailure(state.output);
}

}  // namespace tapemake
