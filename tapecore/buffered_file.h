// Files read and written through a fixed buffer, so that no tool makes a system call per byte and
// memory stays the same whatever the size of a file. Failures come back as std::error_code
// values carrying the system's errno; these types never print anything.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <system_error>

#include "tapecore/file_identity.h"
#include "tapecore/replacement.h"

namespace tapecore {

/// A file read from the beginning through a read-ahead buffer.
class InputFile {
 public:
  // Reads of 64 KiB keep the buffer in the processor's cache; larger ones measured slower. A
  // shorter file gets a buffer of its own length in whole pages, so a small file costs little.
  static constexpr std::size_t kBufferSize = 64 * 1024;

  InputFile();
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  /// Opens `name` for reading only. A directory is refused, as is a name holding a NUL byte.
  std::error_code open(const std::string& name);
  /// Takes over `fd`, already open for reading; it is closed by close().
  void attach(int fd);
  void close();
  bool isOpen() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }

  /// Tries to have at least `want` bytes (at most the buffer's size) buffered, reading as often
  /// as it takes; fewer are buffered only when the file ends first. A failed read changes
  /// nothing.
  std::error_code fill(std::size_t want);
  /// How many bytes read from the file wait in the buffer, at data() on.
  std::size_t buffered() const { return end_ - begin_; }
  const std::uint8_t* data() const { return buffer_.get() + begin_; }
  /// Takes the first `n` buffered bytes (n at most buffered()) as read.
  void consume(std::size_t n) {
    assert(n <= buffered());
    begin_ += n;
  }

  /// Skips, without reading them, the zeros that a regular file holds as a hole (where a sparse
  /// file keeps no data) from the read position on: whole pages of them, at most `most` bytes.
  /// Returns how many were skipped, as if read; 0 while bytes are buffered, for a file that is
  /// not regular, at data, or where the file system shows no holes.
  std::uint64_t skipHole(std::uint64_t most);

  /// The failure of the last fill(), if it failed.
  std::error_code error() const { return error_; }

 private:
  bool allocateBuffer();
  bool knowPosition();
  std::int64_t holeEnd(std::int64_t at);

  int fd_ = -1;
  // The buffer starts on a page boundary, where the kernel copies a file's pages into it fastest:
  // a heap block 16 bytes past a boundary made a read three times slower (bench/run.sh, 1 GiB of
  // zeros through tapemap).
  struct PageAlignedFree {
    void operator()(std::uint8_t* buffer) const;
  };
  std::unique_ptr<std::uint8_t[], PageAlignedFree> buffer_;  // allocated at the first fill
  std::size_t capacity_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::error_code error_;
  // Where the next read starts in the file, once skipHole() has asked, or -1; and where the
  // data found there ends, before which no hole is looked for again.
  static constexpr std::int64_t kNoHoles = std::numeric_limits<std::int64_t>::max();
  std::int64_t position_ = -1;
  std::int64_t dataEnd_ = 0;
};

/// A file written through a buffer. The first write failure sticks: from then on nothing more is
/// written and error() reports it, so a program may check once per record instead of per byte.
/// A named file is written as a replacement (tapecore/replacement.h): only a close() without any
/// failure puts it in place of what its name held.
class OutputFile {
 public:
  // The buffer starts at 64 KiB, so that a short output touches few pages of it, and grows to
  // 256 KiB once the output passes 1 MiB, so that a long one costs few system calls; a regular
  // file also takes its bytes into the page cache fastest in large writes.
  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr std::size_t kFirstBufferSize = 64 * 1024;
  static constexpr std::uint64_t kGrowAfter = 1024 * 1024;
  /// The most that one reserve() may ask for.
  static constexpr std::size_t kMaxReserve = kFirstBufferSize;

  OutputFile();
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  /// Opens `name` for writing: its earlier content, if any, is replaced when the file is
  /// closed. Fails with sameFileError(), leaving the file untouched, when it is one of `refused`.
  std::error_code open(const std::string& name, std::initializer_list<FileIdentity> refused = {});
  /// Takes over `fd`, already open for writing (standard output, for instance), to be written
  /// in place.
  void attach(int fd);
  bool isOpen() const { return fd_ >= 0; }
  /// The file being written (a temporary one until close) and the file it is to replace.
  FileIdentity identity() const { return identityOf(fd_); }
  FileIdentity targetIdentity() const { return replacement_.targetIdentity(); }
  /// The directory whose refusal made the last open or close fail; empty when the failure was
  /// the file's own (tapecore/replacement.h).
  const std::string& refusingDirectory() const { return replacement_.refusingDirectory(); }

  /// Appends one byte, and `n` bytes, to what is to be written.
  void put(std::uint8_t byte) {
    if (used_ == capacity_) makeRoom();
    room_[used_++] = byte;
  }
  void write(const void* bytes, std::size_t n);
  /// Room for `n` bytes (n at most kMaxReserve) to be written in place; commit() keeps them.
  std::uint8_t* reserve(std::size_t n) {
    assert(n <= kMaxReserve);
    if (capacity_ - used_ < n) makeRoom();
    return room_ + used_;
  }
  /// Keeps the bytes written in the room of the last reserve() up to `end`.
  void commit(std::uint8_t* end) {
    assert(end >= room_ + used_ && end <= room_ + capacity_);
    used_ = static_cast<std::size_t>(end - room_);
  }

  /// Hands everything buffered to the file now.
  std::error_code flush();
  /// The first write failure since the file was opened, if any.
  std::error_code error() const { return error_; }
  /// Writes out what is buffered, closes the file and puts it in place of its target. Returns the
  /// first failure of the file's whole life, so that a caller who checks only here still learns
  /// of any loss; after a failure the target keeps its earlier content.
  std::error_code close();
  /// Closes the file on a program's failure path: a replacement is dropped and its target keeps
  /// its earlier content; a file written in place keeps what was written. Returns only a failure
  /// that closing itself meets: an earlier write failure was reported when it happened.
  std::error_code closeAfterFailure();

 private:
  void makeRoom();
  void flushBuffer();
  void restart();

  int fd_ = -1;
  std::unique_ptr<std::uint8_t[]> buffer_;  // allocated at the first write
  std::uint8_t* room_ = nullptr;            // the buffer, or where one without memory writes
  std::size_t capacity_ = 0;
  std::size_t used_ = 0;
  std::uint64_t written_ = 0;  // bytes written out to make room
  std::error_code error_;
  Replacement replacement_;
};

}  // namespace tapecore
