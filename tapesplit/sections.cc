#include "tapesplit/sections.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "program/failure.h"
#include "program/output.h"
#include "program/report.h"
#include "program/start.h"
#include "program/status.h"
#include "sysio/sysio.h"
#include "tapecore/byte_reader.h"
#include "tapecore/octal.h"
#include "tapesplit/command_line.h"

namespace tapesplit {
namespace {

constexpr std::string_view kExtension = ".abs";
constexpr std::string_view kStandardInputName = "standard input";
// Sections go out in writes of 256 KiB, which a file takes into its page cache fastest: writes
// of the reader's 64 KiB straight from its buffer made a split of 64 MiB 40 % slower
// (bench/run.sh).
constexpr std::size_t kBufferSize = 256 * 1024;

// The run's own refusals: a second reading that finds other sections than the first (the file
// changed in between), and a section's name that names the file of another (through a link);
// and the stop of a reading that numbered its sections as if fewer than ten, which starts over.
enum class SplitError { changed = 1, anotherSection, startOver };

class SplitCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "tapesplit"; }
  std::string message(int value) const override {
    return value == static_cast<int>(SplitError::changed) ? "changed while it was being split"
                                                          : "is the file of another section";
  }
};

std::error_code splitError(SplitError value) {
  static const SplitCategory category;
  return {static_cast<int>(value), category};
}

std::error_code changedError() {
  return splitError(SplitError::changed);
}

// The damage a reading at once holds back, since the sections it names may yet be renumbered;
// past this many, it starts over and counts the sections first.
constexpr std::size_t kMostHeldReports = 1000;

// The input once more from its beginning, through a descriptor of its own: the file held open,
// whatever its name names now.
std::error_code openReading(const SplitState& state, tapecore::TapeByteReader& reader) {
  return reader.open("/proc/self/fd/" + std::to_string(state.input));
}

bool readsTwice(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && lseek(fd, 0, SEEK_CUR) == 0;
}

// A file of no name in the temporary directory, gone with the last descriptor.
std::error_code makeSpool(int& fd, std::string& directory) {
  const char* tmpdir = std::getenv("TMPDIR");
  directory = tmpdir && *tmpdir ? tmpdir : "/tmp";
  fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return {};
  if (errno != EOPNOTSUPP && errno != EISDIR) return sysio::lastSystemError();
  std::string name = directory + "/.tapesplit.XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return sysio::lastSystemError();
  ::unlink(name.c_str());
  return {};
}

// What cannot be read twice is copied into a spool first, and read from there.
program::Failure spool(SplitState& state, int from) {
  std::string directory;
  int fd = -1;
  if (auto error = makeSpool(fd, directory)) return {error, directory};
  state.input = fd;
  state.ownsInput = true;
  auto buffer = std::make_unique_for_overwrite<char[]>(tapecore::InputFile::kBufferSize);
  for (;;) {
    ssize_t got = ::read(from, buffer.get(), tapecore::InputFile::kBufferSize);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return {sysio::lastSystemError(), state.shownInput};
    if (got == 0) return {};
    if (auto error = sysio::writeAll(fd, buffer.get(), static_cast<std::size_t>(got)))
      return {error, directory};
  }
}

std::size_t digits(std::uint64_t n) {
  std::size_t count = 1;
  for (; n >= 10; n /= 10)
    ++count;
  return count;
}

// The first reading: only how many sections there are.
struct CountingSink {
  static constexpr bool kReadsRecords = false;
  std::uint64_t sections = 0;
  std::error_code begin(const Section&) {
    ++sections;
    return {};
  }
  std::error_code put(std::span<const std::uint8_t>) { return {}; }
  std::error_code end(const Section&) { return {}; }
  void damage(const Section&, const Damage&) {}
};

std::string counted(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// "t-1.abs: 3 records, 81 words, offsets 20-193"
std::string sectionLine(const std::string& name, const Section& section) {
  return name + ": " + counted(section.records, "record", "records") + ", " +
         counted(section.words, "word", "words") + ", offsets " + std::to_string(section.first) +
         "-" + std::to_string(section.last) + "\n";
}

// As tapemap names the same damage.
std::string damageText(const Damage& damage) {
  std::string record = "record " + std::to_string(damage.record) + " at offset " +
                       std::to_string(damage.offset) + ", address " +
                       tapecore::formatOctal6(damage.fields.address);
  switch (damage.kind) {
    case DamageKind::checksum:
      return "checksum error: " + record + ": stored " +
             tapecore::formatOctal6(damage.fields.checksum) + ", computed " +
             tapecore::formatOctal6(damage.computed);
    case DamageKind::cutOff:
      return "cut off: " + record + ": " + std::to_string(damage.wordsHeld) + " of its " +
             std::to_string(damage.fields.count) + " words";
    case DamageKind::delimiter:
      return "delimiter not 0: " + record + ": " + tapecore::formatOctal6(damage.fields.delimiter);
  }
  return "";
}

// The reading that writes: each section into its output through one buffer, or with --dry-run
// only what it holds. While the sections are numbered as if fewer than ten, each output is opened
// as its section begins, and the damage is held back.
struct WritingSink {
  static constexpr bool kReadsRecords = true;
  SplitState& state;
  std::unique_ptr<std::uint8_t[]> buffer = nullptr;
  std::size_t used = 0;
  int fd = -1;
  std::string name = {};
  std::string failedName = {};  // the section's name, or its directory, when a failure is theirs
  bool tooMuchHeld = false;

  std::error_code begin(const Section& section) {
    if (state.guessing && section.number >= 10) return splitError(SplitError::startOver);
    if (!state.guessing && section.number > state.sections) return changedError();
    name = sectionName(state.options.prefix, section.number, state.width);
    if (state.guessing)
      if (auto failure = openOutput(state, section.number)) {
        failedName = failure.file;
        return failure.cause;
      }
    if (!state.options.dryRun) fd = state.descriptors[section.number - 1];
    return {};
  }
  std::error_code put(std::span<const std::uint8_t> bytes) {
    if (tooMuchHeld) return splitError(SplitError::startOver);
    if (state.options.dryRun) return {};
    if (used + bytes.size() > kBufferSize)
      if (auto error = flush()) return error;
    std::memcpy(buffer.get() + used, bytes.data(), bytes.size());
    used += bytes.size();
    return {};
  }
  std::error_code end(const Section& section) {
    state.written.push_back(section);
    return state.options.dryRun ? std::error_code() : flush();
  }
  void damage(const Section&, const Damage& damage) {
    state.damaged = true;
    if (!state.guessing) {
      program::report(kTool.name, name, damageText(damage));
      return;
    }
    state.heldReports.emplace_back(name, damageText(damage));
    tooMuchHeld = state.heldReports.size() > kMostHeldReports;
  }
  std::error_code flush() {
    std::error_code error = sysio::writeAll(fd, buffer.get(), used);
    used = 0;
    return written(error);
  }
  std::error_code written(std::error_code error) {
    if (error) failedName = name;
    return error;
  }
};

// Three descriptors a section at most (tapecore/replacement.h), and a few for the rest: the
// limit is raised as far as the system lets it when a tape has many sections.
void allowDescriptors(std::uint64_t sections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  rlim_t wanted = static_cast<rlim_t>(3 * sections + 16);
  if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= wanted) return;
  limit.rlim_cur =
      limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= wanted ? wanted : limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

std::string defaultPrefix(const std::string& file) {
  if (file == kStandardInput) return "";
  std::string base = file.substr(file.find_last_of('/') + 1);
  // A name that ends in a slash names a directory, which the reading refuses with its cause.
  if (base.empty()) return file;
  if (base.size() > kExtension.size() && base.ends_with(kExtension))
    base.resize(base.size() - kExtension.size());
  return base;
}

std::string sectionName(const std::string& prefix, std::uint64_t number, std::size_t width) {
  std::string digitsOf = std::to_string(number);
  if (digitsOf.size() < width) digitsOf.insert(0, width - digitsOf.size(), '0');
  return prefix + "-" + digitsOf + std::string(kExtension);
}

program::Failure openInput(SplitState& state) {
  const std::string& file = state.options.file;
  bool standardInput = file == kStandardInput;
  state.shownInput = standardInput ? std::string(kStandardInputName) : file;
  if (auto failure = program::attachStandardOutput(state.out)) return failure;
  // Standard input closed at the start is no tape, not an empty one.
  if (standardInput && program::wasClosedAtStart(STDIN_FILENO))
    return {std::make_error_code(std::errc::bad_file_descriptor), state.shownInput};
  int fd = STDIN_FILENO;
  if (!standardInput) {
    // Opened as a tape image is opened, so that a directory is refused alike.
    tapecore::InputFile probe;
    if (auto error = probe.open(file)) return {error, file};
    fd = fcntl(probe.descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return {sysio::lastSystemError(), file};
  }
  state.inputIdentity = tapecore::identityOf(fd);
  if (readsTwice(fd)) {
    state.input = fd;
    state.ownsInput = !standardInput;
    return {};
  }
  program::Failure failure = spool(state, fd);
  if (!standardInput) ::close(fd);
  return failure;
}

program::Failure countSections(SplitState& state) {
  tapecore::TapeByteReader reader;
  if (auto error = openReading(state, reader)) return {error, state.shownInput};
  CountingSink sink;
  if (auto error = splitTape(reader, state.options.zeros, sink)) return {error, state.shownInput};
  state.sections = sink.sections;
  state.width = state.sections >= 10 ? digits(state.sections) : 1;
  return {};
}

program::Failure openOutput(SplitState& state, std::uint64_t number) {
  std::string name = sectionName(state.options.prefix, number, state.width);
  if (state.options.dryRun) {
    if (tapecore::identityOfPath(name.c_str()).sameFileAs(state.inputIdentity))
      return {tapecore::sameFileError(), name};
    return {};
  }
  auto& output = state.outputs.emplace_back(std::make_unique<tapecore::Replacement>());
  int& fd = state.descriptors.emplace_back(-1);
  std::error_code error = output->begin(name, {state.inputIdentity}, fd);
  if (!error) return {};
  // The same file under two names (a link to another section) is held by that section's
  // replacement already, and would have one section written over the other.
  if (error == tapecore::sameFileError() &&
      !tapecore::identityOfPath(name.c_str()).sameFileAs(state.inputIdentity))
    error = splitError(SplitError::anotherSection);
  const std::string& directory = output->refusingDirectory();
  return {error, directory.empty() ? name : directory};
}

program::Failure openOutputs(SplitState& state) {
  allowDescriptors(state.sections);
  state.outputs.reserve(state.sections);
  state.descriptors.reserve(state.sections);
  for (std::uint64_t number = 1; number <= state.sections; ++number)
    if (auto failure = openOutput(state, number)) return failure;
  return {};
}

program::Failure writeSections(SplitState& state) {
  tapecore::TapeByteReader reader;
  if (auto error = openReading(state, reader)) return {error, state.shownInput};
  WritingSink sink{.state = state};
  if (!state.options.dryRun)
    sink.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kBufferSize);
  if (auto error = splitTape(reader, state.options.zeros, sink))
    return {error, sink.failedName.empty() ? state.shownInput : sink.failedName};
  if (state.guessing) state.sections = state.written.size();
  if (state.written.size() != state.sections) return {changedError(), state.shownInput};
  return {};
}

program::Failure splitAtOnce(SplitState& state) {
  state.guessing = true;
  program::Failure failure = writeSections(state);
  if (failure) return failure;
  state.guessing = false;
  for (const auto& [name, text] : state.heldReports)
    program::report(kTool.name, name, text);
  state.heldReports.clear();
  return {};
}

bool startsOver(const program::Failure& failure) {
  return failure.cause == splitError(SplitError::startOver);
}

program::Failure splitCounted(SplitState& state) {
  abandonOutputs(state);
  state.guessing = false;
  state.written.clear();
  state.heldReports.clear();
  state.damaged = false;
  if (auto failure = countSections(state)) return failure;
  if (auto failure = openOutputs(state)) return failure;
  return writeSections(state);
}

program::Failure placeSections(SplitState& state) {
  for (std::uint64_t i = 0; i < state.outputs.size(); ++i) {
    int fd = std::exchange(state.descriptors[i], -1);
    if (auto error = state.outputs[i]->finish(fd)) {
      const std::string& directory = state.outputs[i]->refusingDirectory();
      std::string name = sectionName(state.options.prefix, i + 1, state.width);
      return {error, directory.empty() ? name : directory};
    }
  }
  return {};
}

void showSections(SplitState& state) {
  for (const Section& section : state.written) {
    std::string line =
        sectionLine(sectionName(state.options.prefix, section.number, state.width), section);
    state.out.write(line.data(), line.size());
  }
}

void abandonOutputs(SplitState& state) {
  for (std::size_t i = 0; i < state.outputs.size(); ++i) {
    if (state.descriptors[i] >= 0) ::close(state.descriptors[i]);
    state.outputs[i]->abandon();
  }
  state.outputs.clear();
  state.descriptors.clear();
}

void closeInput(SplitState& state) {
  if (state.ownsInput) ::close(state.input);
  state.ownsInput = false;
}

int failSplit(SplitState& state, const program::Failure& failure) {
  abandonOutputs(state);
  closeInput(state);
  state.out.closeAfterFailure();
  return program::fail(kTool, failure);
}

}  // namespace tapesplit
