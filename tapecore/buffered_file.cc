#include "tapecore/buffered_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tapecore {

FileIdentity identityOf(int fd) {
  struct stat info {};
  if (fd < 0 || fstat(fd, &info) != 0) return {};
  return {info.st_dev, info.st_ino, true};
}

std::error_code lastSystemError() {
  return {errno, std::system_category()};
}

std::error_code ensureStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Standard descriptors are inherited, so no O_CLOEXEC.
    int opened = ::open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (opened < 0) return lastSystemError();
    // The lowest free descriptor is `fd` itself, since those below it are open by now.
    if (opened != fd) {
      ::close(opened);
      return std::make_error_code(std::errc::bad_file_descriptor);
    }
  }
  return {};
}

static bool holdsNul(const std::string& name) {
  return name.find('\0') != std::string::npos;
}

// ---------------------------------------------------------------------------------------------

InputFile::InputFile() : buffer_(new std::uint8_t[kBufferSize]) {}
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
}

void InputFile::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  begin_ = end_ = 0;
  error_.clear();
}

std::error_code InputFile::fill(std::size_t want) {
  want = std::min(want, kBufferSize);
  if (end_ - begin_ >= want) return {};
  std::memmove(buffer_.get(), buffer_.get() + begin_, end_ - begin_);
  end_ -= begin_;
  begin_ = 0;
  while (end_ < want) {
    ssize_t got = ::read(fd_, buffer_.get() + end_, kBufferSize - end_);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return error_ = lastSystemError();
    }
    end_ += static_cast<std::size_t>(got);
  }
  error_.clear();
  return {};
}

// ---------------------------------------------------------------------------------------------

OutputFile::OutputFile() : buffer_(new char[kBufferSize]) {}
OutputFile::~OutputFile() {
  close();
}

// Opening without O_TRUNC first lets the identity be checked before anything is cut; only a
// regular file is cut, since devices and pipes have no length to cut.
std::error_code OutputFile::open(const std::string& name, FileIdentity mustNotBe) {
  close();
  if (name.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (holdsNul(name)) return std::make_error_code(std::errc::invalid_argument);
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return lastSystemError();
  struct stat info {};
  std::error_code failure;
  if (fstat(fd, &info) != 0) {
    failure = lastSystemError();
  } else if (identityOf(fd).sameFileAs(mustNotBe)) {
    failure = std::make_error_code(std::errc::device_or_resource_busy);
  } else if (S_ISREG(info.st_mode) && ftruncate(fd, 0) != 0) {
    failure = lastSystemError();
  }
  if (failure) {
    ::close(fd);
    return failure;
  }
  attach(fd);
  return {};
}

void OutputFile::attach(int fd) {
  close();
  fd_ = fd;
  error_.clear();
}

void OutputFile::write(const void* bytes, std::size_t n) {
  const char* from = static_cast<const char*>(bytes);
  while (n > 0) {
    if (used_ == kBufferSize) flushBuffer();
    std::size_t chunk = std::min(n, kBufferSize - used_);
    std::memcpy(buffer_.get() + used_, from, chunk);
    used_ += chunk;
    from += chunk;
    n -= chunk;
  }
}

void OutputFile::flushBuffer() {
  const char* from = buffer_.get();
  std::size_t left = error_ ? 0 : used_;
  while (left > 0) {
    ssize_t put = ::write(fd_, from, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error_ = put < 0 ? lastSystemError() : std::make_error_code(std::errc::io_error);
      break;
    }
    from += put;
    left -= static_cast<std::size_t>(put);
  }
  used_ = 0;
}

std::error_code OutputFile::flush() {
  flushBuffer();
  return error_;
}

std::error_code OutputFile::close() {
  if (fd_ < 0) return {};
  flushBuffer();
  if (::close(fd_) != 0 && !error_) error_ = lastSystemError();
  fd_ = -1;
  return error_;
}

std::error_code OutputFile::closeAfterFailure() {
  bool failedBefore = static_cast<bool>(error_);
  std::error_code error = close();
  return failedBefore ? std::error_code{} : error;
}

}  // namespace tapecore
