// TapeByteReader: the input side of tapelist and tapejoin.
//
// The reader fetches a tape image in units of two bytes and hands out the bytes one at a time in
// file order. The unit decides when the end of the file shows: atEnd() is true exactly when the
// most recent unit read obtained fewer than two bytes, so with an odd length the last byte of the
// file already comes with atEnd() true. Beyond the end nextByte() hands out 0 for ever, and a
// file that has grown since is read on. Units are taken from a read-ahead buffer, so no system
// call is made per byte or per unit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <system_error>

#include "tapecore/buffered_file.h"

namespace tapecore {

class TapeByteReader {
 public:
  /// Opens `name` for reading only; a name that does not exist is an open failure, and nothing
  /// is ever created or written. Fails with sameFileError() when the file is one of `refused`.
  /// Resets everything, a pending byte of an earlier file included.
  std::error_code open(const std::string& name, std::initializer_list<FileIdentity> refused = {});
  void close();
  bool isOpen() const { return file_.isOpen(); }
  FileIdentity identity() const { return identityOf(file_.descriptor()); }

  /// Hands out the next byte (0 beyond the end). On a failed read nothing changes.
  std::error_code nextByte(std::uint8_t& byte) {
    if (pending_) {
      pending_ = false;
      byte = current_ = pendingByte_;
      return {};
    }
    if (file_.buffered() < 2) return readUnit(byte);
    const std::uint8_t* unit = file_.data();
    byte = current_ = unit[0];
    pendingByte_ = unit[1];
    pending_ = true;
    endOfFile_ = false;
    file_.consume(2);
    return {};
  }

  /// Hands out up to `n` bytes into `out`, exactly as `n` calls of nextByte would, and returns
  /// how many were handed out: fewer only when a read failed, which `error` then holds.
  std::size_t takeBytes(std::uint8_t* out, std::size_t n, std::error_code& error);

  /// The bytes that the next calls of nextByte will hand out without asking the file for more,
  /// in order: a pending byte, then the whole units in the read-ahead buffer. Taking them
  /// cannot meet the end of the file, so atEnd() stays false while they are handed out.
  std::span<const std::uint8_t> peekBuffered() const {
    std::size_t units = file_.buffered() & ~std::size_t{1};
    if (!pending_) return {file_.data(), units};
    if (endOfFile_) return {};  // the pending byte is the filler of a short unit
    // A pending byte is the second of the unit just taken, still in place before the buffer.
    return {file_.data() - 1, units + 1};
  }
  /// Hands out the first `n` bytes of peekBuffered(), as `n` calls of nextByte would.
  void skipBuffered(std::size_t n);

  /// Whether the most recent unit read obtained fewer than two bytes.
  bool atEnd() const { return endOfFile_; }
  /// The byte most recently handed out; 0 after open.
  std::uint8_t currentByte() const { return current_; }

 private:
  std::error_code readUnit(std::uint8_t& byte);

  InputFile file_;
  bool endOfFile_ = false;
  bool pending_ = false;
  std::uint8_t pendingByte_ = 0;
  std::uint8_t current_ = 0;
};

}  // namespace tapecore
