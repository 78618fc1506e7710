// TapeByteReader: the input side of every tool that reads a tape image (tapeshow, tapelist,
// tapejoin, tapemap, tapediff), which opens it and hands it to the scanner (tapecore/scanner.h).
//
// The reader fetches a tape image in units of two bytes and hands out the bytes one at a time in
// file order. The unit decides when the end of the file shows: atEnd() is true exactly when the
// most recent unit read obtained fewer than two bytes, so with an odd length the last byte of the
// file already comes with atEnd() true. Beyond the end nextByte() hands out 0 for ever, and a
// file that has grown since is read on. Units are taken from a read-ahead buffer, so no system
// call is made per byte or per unit.
//
// Bytes can also be taken many at a time: bytesAtHand() shows the bytes that are certainly
// before the end of the file, and consume() hands out a number of them, exactly as that many
// calls of nextByte() would. A caller that feeds the same code from either never needs to know
// where the end of the file shows. TapeByteReader.ConsumingIsManyCallsOfNextByte
// (tests/tapecore/byte_reader_test.cc) holds the two to that, mixed at random over files that
// end everywhere against the buffer.
#pragma once

#include <cassert>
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
  /// Reads `fd`, already open for reading, from where it stands, as open() reads a named file;
  /// the reader takes it over and close() closes it. Fails with sameFileError(), `fd` closed,
  /// when it is one of `refused`, and with EBADF, the reader closed, for a negative `fd`.
  std::error_code attach(int fd, std::initializer_list<FileIdentity> refused = {});
  /// Closes the file and forgets everything of it; the reader can be opened again.
  void close();
  bool isOpen() const { return file_.isOpen(); }
  /// Whether the file is a regular one, which can be read on to its end at no cost to anyone
  /// (unlike a pipe, a terminal or a device).
  bool isRegularFile() const;
  /// Whether the file comes to an end of its own, so that a program can read on past its own stop
  /// and say what it left: a regular file, or a pipe, FIFO or socket, which ends when its writer
  /// closes it. Not a device (a terminal, a tape reader, /dev/zero), whose end may never come.
  bool hasAnEnd() const;
  /// Which file the reader has open, so that a program can refuse to write it.
  FileIdentity identity() const { return identityOf(file_.descriptor()); }

  /// Hands out the next byte (0 beyond the end). On a failed read nothing changes.
  std::error_code nextByte(std::uint8_t& byte);

  /// The bytes that the next calls of nextByte() will hand out with atEnd() still false, in
  /// order, as far as they are known without reading: possibly none, and never the last byte
  /// of a file of odd length. They stay in place until the next call of nextByte(), open() or
  /// close(), also while consume() hands them out.
  std::span<const std::uint8_t> bytesAtHand() const {
    return endOfFile_ ? std::span<const std::uint8_t>{} : window_;
  }
  /// Hands out the first `n` bytes of bytesAtHand() (n at most its size), exactly as `n` calls
  /// of nextByte() would: atEnd() stays false.
  void consume(std::size_t n) {
    assert(n <= bytesAtHand().size());
    // Bytes at hand lie before the end of the file, so neither atEnd() nor beyondEnd() changes.
    window_ = window_.subspan(n);
  }

  /// Where no bytes are at hand: hands out up to `most` zero bytes that the file holds as a hole
  /// (tapecore/buffered_file.h), without reading them, exactly as that many calls of nextByte()
  /// would. Returns how many; 0 where the next bytes are no such hole.
  std::uint64_t skipHole(std::uint64_t most) {
    if (!window_.empty() || endOfFile_) return 0;
    return file_.skipHole(most);
  }

  /// Whether the most recent unit read obtained fewer than two bytes.
  bool atEnd() const { return endOfFile_; }
  /// Whether a byte handed out since open() lay beyond the end of the file: a filler 0, not a
  /// byte of the file. The filler of a short unit counts only once it has been handed out.
  bool beyondEnd() const { return beyondEnd_; }

 private:
  bool advance(std::uint8_t& byte);

  InputFile file_;
  // The bytes of the units read and not yet handed out: whole units straight from the buffer,
  // or the short unit at the end of the file with its fillers.
  std::span<const std::uint8_t> window_;
  std::uint8_t shortUnit_[2] = {};
  std::size_t fillers_ = 0;  // how many bytes at the end of the window lie beyond the end
  bool endOfFile_ = false;
  bool beyondEnd_ = false;
};

}  // namespace tapecore
