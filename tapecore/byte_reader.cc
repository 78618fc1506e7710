#include "tapecore/byte_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tapecore {
namespace {

bool accessRefused(int error) {
  return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

// Tries read-write, then write-only, then read-only, taking the first access that is granted.
int openWithFallbacks(const char* name) {
  int fd = ::open(name, O_RDWR | O_CLOEXEC);
  if (fd < 0 && accessRefused(errno)) fd = ::open(name, O_WRONLY | O_CLOEXEC);
  if (fd < 0 && accessRefused(errno)) fd = ::open(name, O_RDONLY | O_CLOEXEC);
  return fd;
}

// A missing name is created as an empty file, then opened like any other. O_EXCL keeps the
// creation from following a dangling symbolic link to somewhere else.
int openOrCreate(const char* name) {
  int fd = openWithFallbacks(name);
  if (fd >= 0 || errno != ENOENT) return fd;
  int created = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (created < 0) return -1;
  ::close(created);
  return openWithFallbacks(name);
}

}  // namespace

std::error_code TapeByteReader::open(const std::string& name) {
  close();
  if (name.empty()) return std::make_error_code(std::errc::no_such_file_or_directory);
  if (name.find('\0') != std::string::npos)
    return std::make_error_code(std::errc::invalid_argument);
  int fd = openOrCreate(name.c_str());
  if (fd < 0) return lastSystemError();
  struct stat info {};
  if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return std::make_error_code(std::errc::is_a_directory);
  }
  file_.attach(fd);
  return {};
}

void TapeByteReader::close() {
  file_.close();
  endOfFile_ = false;
  pending_ = false;
  pendingByte_ = 0;
  current_ = 0;
}

// The unit at the end of the buffer: asks the file for more, and fills what it does not give
// with 0.
std::error_code TapeByteReader::readUnit(std::uint8_t& byte) {
  if (auto error = file_.fill(2)) return error;
  std::size_t got = std::min<std::size_t>(file_.buffered(), 2);
  const std::uint8_t* unit = file_.data();
  byte = current_ = got > 0 ? unit[0] : 0;
  pendingByte_ = got > 1 ? unit[1] : 0;
  pending_ = true;
  endOfFile_ = got < 2;
  file_.consume(got);
  return {};
}

void TapeByteReader::skipBuffered(std::size_t n) {
  if (n == 0) return;
  if (pending_) {
    pending_ = false;
    current_ = pendingByte_;
    --n;
  }
  std::size_t whole = n & ~std::size_t{1};
  if (whole > 0) {
    current_ = file_.data()[whole - 1];
    file_.consume(whole);
    endOfFile_ = false;
  }
  if (n % 2 == 1) {
    std::uint8_t byte;
    nextByte(byte);  // a whole unit is at hand: no read is made
  }
}

std::size_t TapeByteReader::takeBytes(std::uint8_t* out, std::size_t n, std::error_code& error) {
  std::span<const std::uint8_t> atHand = peekBuffered();
  std::size_t taken = std::min(n, atHand.size());
  if (taken > 0) std::memcpy(out, atHand.data(), taken);  // an empty span may have no data
  skipBuffered(taken);
  for (; taken < n; ++taken) {
    if ((error = nextByte(out[taken]))) return taken;
  }
  return taken;
}

}  // namespace tapecore
