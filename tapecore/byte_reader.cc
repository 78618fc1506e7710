#include "tapecore/byte_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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
  window_ = {};
  fillers_ = 0;
  endOfFile_ = false;
  beyondEnd_ = false;
  current_ = 0;
}

std::error_code TapeByteReader::nextByte(std::uint8_t& byte) {
  if (!advance(1)) return file_.error();
  byte = current_;
  return {};
}

// Between open and close, the one place where the state changes. When the window is used up,
// the units the buffer holds are read all at once: every one of them obtains two bytes, so the
// end shows only with a unit that the file cannot fill, which the window then holds with 0 for
// what the file did not give. Then `n` bytes of the window are handed out. False when the read
// failed, which the file then holds, and nothing has changed.
bool TapeByteReader::advance(std::size_t n) {
  if (window_.empty()) {
    if (file_.fill(2)) return false;
    std::size_t held = file_.buffered();
    endOfFile_ = held < 2;
    if (endOfFile_) {
      shortUnit_[0] = held > 0 ? file_.data()[0] : 0;
      shortUnit_[1] = 0;
      fillers_ = 2 - held;
      window_ = shortUnit_;
    } else {
      fillers_ = 0;
      window_ = {file_.data(), held & ~std::size_t{1}};
    }
    file_.consume(endOfFile_ ? held : window_.size());  // the window's bytes stay in place
  }
  current_ = window_[n - 1];
  beyondEnd_ = beyondEnd_ || window_.size() - n < fillers_;
  window_ = window_.subspan(n);
  return true;
}

}  // namespace tapecore
