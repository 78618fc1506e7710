// Shared by the fuzz targets: the fuzzer's bytes as a file that the programs' own code can open,
// and the bytes a program wrote to such a file.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing {

/// An anonymous in-memory file holding `bytes`, closed when it goes.
struct MemoryFile {
  int fd = -1;
  explicit MemoryFile(const std::string& bytes = {}) {
    fd = memfd_create("tape", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
      std::abort();
    lseek(fd, 0, SEEK_SET);
  }
  ~MemoryFile() { ::close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  /// A name under which the file can be opened again, as the programs open their files.
  std::string path() const { return "/proc/self/fd/" + std::to_string(fd); }
  std::string contents() const {
    std::string bytes;
    char chunk[65536];
    for (ssize_t n, at = 0; (n = pread(fd, chunk, sizeof chunk, at)) > 0; at += n)
      bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
  }
};

/// Stops the fuzzer with `what` when `ok` does not hold.
inline void require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}

}  // namespace fuzzing
