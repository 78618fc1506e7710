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

// Room for all the findings kept in memory at once: only the pages written count, where growing
// it step by step would leave each smaller room behind in the heap.
FindingLog::FindingLog() {
  kept_.reserve(kInMemory);
}

FindingLog::~FindingLog() {
  if (file_) std::fclose(file_);
}

void FindingLog::add(const Finding& finding) {
  kept_.push_back(finding);
  if (kept_.size() >= kInMemory && !error_) error_ = spill();
}

// The temporary file has no name, so nothing is left behind whatever ends the program. It holds
// the findings as they lie in memory: this process alone reads them back.
std::error_code FindingLog::spill() {
  errno = 0;
  if (!file_ && !(file_ = std::tmpfile())) return streamFailure();
  if (std::fwrite(kept_.data(), sizeof(Finding), kept_.size(), file_) != kept_.size())
    return streamFailure();
  kept_.clear();
  return {};
}

std::error_code FindingLog::rewind() {
  errno = 0;
  if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return streamFailure();
  return {};
}

std::size_t FindingLog::readSpilled(Finding* into, std::size_t most) {
  return std::fread(into, sizeof(Finding), most, file_);
}

std::error_code FindingLog::readFailure() {
  return std::ferror(file_) ? streamFailure() : std::error_code{};
}

}  // namespace tapemap
