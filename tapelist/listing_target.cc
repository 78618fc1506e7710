/*
 * Decides whether the file a listing is about to replace may be a tape image, by searching it for
 * a zero byte. refuseTapeImageTarget opens the target's name anew, makes sure it still leads to
 * the same regular file, and lets findZeroByte read it.
 */
#include "tapelist/listing_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "sysio/sysio.h"
#include "tapecore/file_identity.h"
#include "tapecore/replacement.h"

namespace tapelist {
namespace {

struct ListingCategory : std::error_category {
  const char* name() const noexcept override { return "tapelist.listing"; }
  std::string message(int) const override {
    return "holds a tape image, not a listing; not replaced";
  }
};

// Reads the file to its end or its first zero byte.
std::error_code findZeroByte(int fd, bool& found) {
  // A fixed buffer keeps memory use the same for any file size; a 40,000-byte text takes at least
  // three reads, then one that returns 0.
  char chunk[16 * 1024];
  for (;;) {
    ssize_t got = ::read(fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return sysio::lastSystemError();
    if (got == 0) return {};
    if (std::memchr(chunk, 0, static_cast<std::size_t>(got)) != nullptr) {
      found = true;
      return {};
    }
  }
}

}  // namespace

std::error_code holdsTapeImageError() {
  // An error_code keeps a pointer to its category and compares categories by address, so a single
  // static object has to serve every call. The value is 1 because 0 would test as no error.
  static const ListingCategory category;
  return {1, category};
}

std::error_code refuseTapeImageTarget(const program::OutputTarget& target) {
  tapecore::FileIdentity held = target.file.targetIdentity();
  if (target.standardOutput || !held.known) return {};
  // Non-blocking, so that a FIFO put in the target's place meanwhile cannot hold the run.
  int fd = ::open(target.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {};
  struct stat info {};
  // The type is settled before any read, so a FIFO or device is closed unread.
  bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  std::error_code error;
  bool found = false;
  if (regular && !tapecore::identityOf(fd).sameFileAs(held))
    error = tapecore::targetChangedError();
  else if (regular)
    error = findZeroByte(fd, found);
  ::close(fd);
  // A failed read comes first, since `found` tells nothing about a file not read through.
  if (error) return error;
  return found ? holdsTapeImageError() : std::error_code{};
}

}  // namespace tapelist
