#include "tapemake/make.h"

#include <unistd.h>

#include "program/command_line.h"
#include "program/report.h"
#include "sysio/sysio.h"
#include "tapemake/text.h"

namespace tapemake {
namespace {

const std::string kStandardInputName = "standard input";

void writeZeros(tapecore::OutputFile& output) {
  static constexpr std::uint8_t kZeros[kZeroRunLength] = {};
  output.write(kZeros, sizeof kZeros);
}

std::error_code openText(tapecore::InputFile& text, const std::string& name) {
  if (name != kStandardInput) return text.open(name);
  int fd = dup(STDIN_FILENO);
  if (fd < 0) return sysio::lastSystemError();
  text.attach(fd);
  return {};
}

// One line at its end: its word to the records, or why it is wrong.
Failure takeLine(MakeState& state, const LineScan& scan, const std::string& shown,
                 std::uint64_t number) {
  TextLine line = endLine(scan);
  if (line.kind == TextLine::Kind::wrong)
    return {shown + ":" + std::to_string(number), line.reason};
  if (line.kind == TextLine::Kind::word)
    addWord(state.builder, line.address, line.word, state.output);
  return {};
}

// The output's failure names standard output as such, and a directory that refused the file.
std::string outputShown(const MakeState& state, const std::string& name) {
  if (name == program::kStandardOutput) return std::string(program::kStandardOutputName);
  const std::string& directory = state.output.refusingDirectory();
  return directory.empty() ? name : directory;
}

}  // namespace

Failure openOutput(MakeState& state, const std::string& name, bool leader) {
  std::error_code error = name == program::kStandardOutput ? state.output.attach(STDOUT_FILENO)
                                                           : state.output.open(name);
  if (error) return {outputShown(state, name), error.message()};
  if (leader) writeZeros(state.output);
  return {};
}

Failure addText(MakeState& state, const std::string& name) {
  const std::string& shown = name == kStandardInput ? kStandardInputName : name;
  tapecore::InputFile text;
  if (auto error = openText(text, name)) return {shown, error.message()};
  LineScan scan;
  bool lineBegun = false;
  std::uint64_t number = 1;
  for (int byte; (byte = text.get()) >= 0;) {
    if (byte != '\n') {
      scanByte(scan, static_cast<char>(byte));
      lineBegun = true;
      continue;
    }
    if (Failure failure = takeLine(state, scan, shown, number); failure.failed()) return failure;
    scan = {};
    lineBegun = false;
    ++number;
  }
  if (auto error = text.error()) return {shown, error.message()};
  if (lineBegun) return takeLine(state, scan, shown, number);
  return {};
}

Failure finishOutput(MakeState& state, const std::string& name) {
  endRecord(state.builder, state.output);
  writeZeros(state.output);
  if (auto error = state.output.close()) return {outputShown(state, name), error.message()};
  return {};
}

void closeAfterFailure(MakeState& state) {
  state.output.closeAfterFailure();
}

}  // namespace tapemake
