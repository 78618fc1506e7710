#include "tapemap/findings.h"

#include <cerrno>

#include "sysio/sysio.h"

namespace tapemap {
namespace {

// The C library's stream calls need not set errno on every failure.
std::error_code streamFailure() {
  return errno != 0 ? sysio::lastSystemError() : std::make_error_code(std::errc::io_error);
}

}  // namespace

// Room for all the text kept in memory at once: only the pages written count, where growing it
// step by step would leave each smaller room behind in the heap.
FindingLog::FindingLog(std::size_t memoryLimit) : memoryLimit_(memoryLimit) {
  text_.reserve(memoryLimit_ + kLongestLine);
}

FindingLog::~FindingLog() {
  if (file_) std::fclose(file_);
}

void FindingLog::add(std::string_view line) {
  text_.append(line);
  if (text_.size() >= memoryLimit_ && !error_) error_ = spill();
}

// The temporary file has no name, so nothing is left behind whatever ends the program.
std::error_code FindingLog::spill() {
  errno = 0;
  if (!file_ && !(file_ = std::tmpfile())) return streamFailure();
  if (std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) return streamFailure();
  text_.clear();
  return {};
}

std::error_code FindingLog::writeTo(tapecore::OutputFile& out) {
  if (error_) return error_;
  errno = 0;
  if (file_) {
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return streamFailure();
    char chunk[16 * 1024];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file_)) > 0;)
      out.write(chunk, got);
    if (std::ferror(file_)) return streamFailure();
  }
  out.write(text_.data(), text_.size());
  return {};
}

}  // namespace tapemap
