#include "tapecore/byte_reader.h"

#include <sys/stat.h>

namespace tapecore {

std::error_code TapeByteReader::open(const std::string& name,
                                     std::initializer_list<FileIdentity> refused) {
  close();
  if (auto error = file_.open(name)) return error;
  if (auto error = refuseSameFile(identityOf(file_.descriptor()), refused)) {
    close();
    return error;
  }
  return {};
}

std::error_code TapeByteReader::attach(int fd, std::initializer_list<FileIdentity> refused) {
  close();
  if (fd < 0) return std::make_error_code(std::errc::bad_file_descriptor);
  file_.attach(fd);
  if (auto error = refuseSameFile(identityOf(fd), refused)) {
    close();
    return error;
  }
  return {};
}

void TapeByteReader::close() {
  file_.close();
  window_ = {};
  fillers_ = 0;
  endOfFile_ = false;
  beyondEnd_ = false;
}

bool TapeByteReader::hasAnEnd() const {
  struct stat info {};
  if (!isOpen() || fstat(file_.descriptor(), &info) != 0) return false;
  return S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
}

bool TapeByteReader::isRegularFile() const {
  struct stat info {};
  return isOpen() && fstat(file_.descriptor(), &info) == 0 && S_ISREG(info.st_mode);
}

std::error_code TapeByteReader::nextByte(std::uint8_t& byte) {
  if (!advance(byte)) return file_.error();
  return {};
}

// Between open and close, the one place where the state changes. When the window is used up,
// the units the buffer holds are read all at once: every one of them obtains two bytes, so the
// end shows only with a unit that the file cannot fill, which the window then holds with 0 for
// what the file did not give. Then the first byte of the window is handed out as `byte`. False
// when the read failed, which the file then holds, and nothing has changed.
bool TapeByteReader::advance(std::uint8_t& byte) {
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
  byte = window_[0];
  beyondEnd_ = beyondEnd_ || window_.size() - 1 < fillers_;
  window_ = window_.subspan(1);
  return true;
}

}  // namespace tapecore
