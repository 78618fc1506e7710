#include "tapecore/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "sysio/sysio.h"

namespace tapecore {

// The size of a memory page, to which an input buffer is sized and aligned.
static constexpr std::size_t kPage = 4096;
using sysio::lastSystemError;

static bool holdsNul(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

// ---------------------------------------------------------------------------------------------

InputFile::InputFile() = default;
InputFile::~InputFile() {
  close();
}

std::error_code InputFile::open(const std::string& name) {
  close();
  if (holdsNul(name)) return std::make_error_code(std::errc::invalid_argument);
  int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastSystemError();
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::make_error_code(std::errc::is_a_directory);
  }
  attach(fd);
  return {};
}

void InputFile::attach(int fd) {
  close();
  fd_ = fd;
  position_ = -1;
  dataEnd_ = 0;
}

void InputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.reset();
  capacity_ = begin_ = end_ = 0;
  error_.clear();
}

// A regular file needs no more than its length and a page to spare for growth, in whole pages;
// anything else (a pipe, a device) gets the full size. False when there is no memory for it.
bool InputFile::allocateBuffer() {
  struct stat info {};
  std::size_t capacity = kBufferSize;
  if (fstat(fd_, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < off_t{kBufferSize})
    capacity = (static_cast<std::size_t>(info.st_size) / kPage + 1) * kPage;
  buffer_.reset(static_cast<std::uint8_t*>(
      ::operator new[](capacity, std::align_val_t{kPage}, std::nothrow)));
  capacity_ = buffer_ ? capacity : 0;
  return buffer_ != nullptr;
}

void InputFile::PageAlignedFree::operator()(std::uint8_t* buffer) const {
  ::operator delete[](buffer, std::align_val_t{kPage});
}

std::error_code InputFile::fill(std::size_t want) {
  if (!buffer_ && !allocateBuffer())
    return error_ = std::make_error_code(std::errc::not_enough_memory);
  want = std::min(want, capacity_);
  if (end_ - begin_ >= want) return {};
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < want) {
    ssize_t got = ::read(fd_, buffer_.get() + end_, capacity_ - end_);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return error_ = lastSystemError();
    }
    end_ += static_cast<std::size_t>(got);
    if (position_ >= 0) position_ += got;
  }
  error_.clear();
  return {};
}

// Each data extent of the file costs a few lseek() calls, once; a file without holes is one
// extent to its end.
std::uint64_t InputFile::skipHole(std::uint64_t most) {
  if (fd_ < 0 || buffered() > 0 || !knowPosition() || position_ < dataEnd_) return 0;
  std::int64_t zeros = holeEnd(position_) - position_;
  std::int64_t n =
      static_cast<std::int64_t>(std::min(most, static_cast<std::uint64_t>(zeros)) / kPage * kPage);
  if (lseek(fd_, position_ + n, SEEK_SET) < 0) {
    dataEnd_ = kNoHoles;
    return 0;
  }
  position_ += n;
  return static_cast<std::uint64_t>(n);
}

// Only a regular file is asked where its holes are, and its read position once.
bool InputFile::knowPosition() {
  if (position_ >= 0) return true;
  struct stat info {};
  if (dataEnd_ != kNoHoles && fstat(fd_, &info) == 0 && S_ISREG(info.st_mode))
    position_ = lseek(fd_, 0, SEEK_CUR);
  if (position_ < 0) dataEnd_ = kNoHoles;
  return position_ >= 0;
}

// Where the hole at `at` ends: at the next data, or at the end of the file. `at` itself where
// the file holds data there, and then dataEnd_ becomes where that data ends; also where the
// system cannot tell, and then no hole is looked for again. The file offset may move.
std::int64_t InputFile::holeEnd(std::int64_t at) {
  std::int64_t data = lseek(fd_, at, SEEK_DATA);
  if (data < 0) {
    struct stat info {};
    if (errno == ENXIO && fstat(fd_, &info) == 0) return std::max<std::int64_t>(info.st_size, at);
    dataEnd_ = kNoHoles;
    return at;
  }
  if (data > at) return data;
  std::int64_t hole = lseek(fd_, at, SEEK_HOLE);
  dataEnd_ = hole > at ? hole : kNoHoles;
  return at;
}

// ---------------------------------------------------------------------------------------------

OutputFile::OutputFile() = default;
// An output never closed on purpose is dropped, not put in place half-written.
OutputFile::~OutputFile() {
  closeAfterFailure();
}

std::error_code OutputFile::open(const std::string& name,
                                 std::initializer_list<FileIdentity> refused) {
  closeAfterFailure();  // an output left unfinished is dropped, not put in place
  int fd = -1;
  if (auto error = replacement_.begin(name, refused, fd)) return error;
  fd_ = fd;
  restart();
  return {};
}

void OutputFile::attach(int fd) {
  closeAfterFailure();
  replacement_.abandon();
  fd_ = fd;
  restart();
}

void OutputFile::write(const void* bytes, std::size_t n) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  while (n > 0) {
    if (used_ == capacity_) makeRoom();
    std::size_t chunk = std::min(n, capacity_ - used_);
    std::memcpy(room_ + used_, from, chunk);
    used_ += chunk;
    from += chunk;
    n -= chunk;
  }
}

namespace {

// What an output without memory for its buffer writes into: it has failed, so nothing it holds
// is ever written out or read, and outputs that share it lose nothing by that.
std::uint8_t gNoBuffer[OutputFile::kFirstBufferSize];

}  // namespace

// The first write allocates the buffer; later ones write it out, and make it larger once the
// output has passed kGrowAfter. Without memory for a larger buffer the output keeps its own;
// without any, it fails with not_enough_memory.
void OutputFile::makeRoom() {
  if (room_) {
    written_ += used_;
    flushBuffer();
    if (!buffer_ || capacity_ == kBufferSize || written_ < kGrowAfter) return;
  }
  std::size_t capacity = buffer_ ? kBufferSize : kFirstBufferSize;
  std::unique_ptr<std::uint8_t[]> larger(new (std::nothrow) std::uint8_t[capacity]);
  if (larger) {
    buffer_ = std::move(larger);
    room_ = buffer_.get();
    capacity_ = capacity;
  } else if (!buffer_) {
    if (!error_) error_ = std::make_error_code(std::errc::not_enough_memory);
    room_ = gNoBuffer;
    capacity_ = sizeof gNoBuffer;
  }
}

// A new file starts without a failure; one that had no memory for a buffer tries again.
void OutputFile::restart() {
  written_ = 0;
  error_.clear();
  if (buffer_) return;
  room_ = nullptr;
  capacity_ = 0;
  used_ = 0;
}

// After a failure nothing more is written: the file has lost bytes already.
void OutputFile::flushBuffer() {
  if (!error_ && used_ > 0) error_ = sysio::writeAll(fd_, room_, used_);
  used_ = 0;
}

std::error_code OutputFile::flush() {
  flushBuffer();
  return error_;
}

std::error_code OutputFile::close() {
  if (fd_ < 0) return {};
  flushBuffer();
  int fd = fd_;
  fd_ = -1;
  if (!error_) return error_ = replacement_.finish(fd);
  ::close(fd);
  replacement_.abandon();
  return error_;
}

// A regular file written in place (standard output sent to a file) gets nothing more after a
// failure: what is still buffered would only add to a file the run has not finished.
std::error_code OutputFile::closeAfterFailure() {
  if (fd_ < 0) return {};
  struct stat info {};
  bool regular = fstat(fd_, &info) == 0 && S_ISREG(info.st_mode);
  if (replacement_.writesElsewhere() || regular) {
    ::close(fd_);
    fd_ = -1;
    used_ = 0;
    replacement_.abandon();
    return {};
  }
  bool failedBefore = static_cast<bool>(error_);
  std::error_code error = close();
  return failedBefore ? std::error_code{} : error;
}

}  // namespace tapecore
