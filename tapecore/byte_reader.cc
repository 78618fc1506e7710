#include "tapecore/byte_reader.h"

#include <algorithm>
#include <cstring>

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
