// The few system calls that every layer makes the same way, with their failures as values: the
// error of the call that just failed, and a write that hands over every byte. Nothing here
// prints, and nothing here knows of tape images, terminals or programs.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <system_error>

namespace sysio {

/// The error code for a failed system call, from errno.
inline std::error_code lastSystemError() {
  return {errno, std::system_category()};
}

/// Writes all `n` bytes at `bytes` to `fd`, retrying short and interrupted writes; returns the
/// failure that stopped it. A write that takes nothing counts as a device error, since it would
/// otherwise be retried for ever.
inline std::error_code writeAll(int fd, const void* bytes, std::size_t n) {
  const auto* from = static_cast<const char*>(bytes);
  while (n > 0) {
    ssize_t put = ::write(fd, from, n);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return lastSystemError();
    if (put == 0) return std::make_error_code(std::errc::io_error);
    from += put;
    n -= static_cast<std::size_t>(put);
  }
  return {};
}

}  // namespace sysio
