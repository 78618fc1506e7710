#include "tapecore/replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "sysio/sysio.h"

namespace tapecore {
namespace {

using sysio::lastSystemError;

// The temporary names that a signal handler may have to remove; a program has one output open
// at a time, so a few slots are plenty.
constexpr int kSlots = 4;
char gTemporaryNames[kSlots][PATH_MAX];
volatile std::sig_atomic_t gSlotInUse[kSlots];

constexpr int kMaxLinkHops = 40;
constexpr std::size_t kMaxSendfile = 1 << 30;  // sendfile moves at most about 2 GiB a call
// Room left in a directory entry for the temporary name's dot and random suffix.
constexpr std::size_t kMaxTemporaryBase = NAME_MAX - 8;

std::error_code errorOf(std::errc value) {
  return std::make_error_code(value);
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links where the name ends, so that the file a link points to is replaced
// and the link stays a link.
std::error_code followLinks(std::string& path) {
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return {};
    char link[PATH_MAX];
    ssize_t length = readlink(path.c_str(), link, sizeof link);
    if (length < 0) return lastSystemError();
    if (static_cast<std::size_t>(length) == sizeof link)
      return errorOf(std::errc::filename_too_long);
    std::string to(link, static_cast<std::size_t>(length));
    path = to.front() == '/' ? to : directoryOf(path) + to;
  }
  return errorOf(std::errc::too_many_symbolic_link_levels);
}

mode_t newFileMode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Ending signals wait while the temporary file is made and recorded, so that none can come
// between the two and leave the file behind.
struct SignalsHeld {
  sigset_t previous;
  SignalsHeld() {
    sigset_t ending;
    sigemptyset(&ending);
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
      sigaddset(&ending, signal);
    sigprocmask(SIG_BLOCK, &ending, &previous);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
};

int freeSlot() {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (!gSlotInUse[slot]) return slot;
  }
  return -1;
}

std::error_code createTemporary(Replacement& replacement, mode_t mode, int& fd) {
  std::string base = replacement.target.substr(directoryOf(replacement.target).size());
  std::string name =
      directoryOf(replacement.target) + "." + base.substr(0, kMaxTemporaryBase) + ".XXXXXX";
  if (name.size() >= PATH_MAX) return errorOf(std::errc::filename_too_long);
  SignalsHeld held;
  int slot = freeSlot();
  if (slot < 0) return errorOf(std::errc::too_many_files_open);
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return lastSystemError();
  std::memcpy(gTemporaryNames[slot], name.c_str(), name.size() + 1);
  gSlotInUse[slot] = 1;
  replacement.temporary = name;
  replacement.slot = slot;
  if (fchmod(fd, mode) != 0) {
    std::error_code error = lastSystemError();
    ::close(fd);
    abandonReplacement(replacement);
    return error;
  }
  return {};
}

// Devices, FIFOs and files with other names are written where they are, as they always were.
std::error_code openInPlace(const Replacement& replacement, bool regular, int& fd) {
  fd = ::open(replacement.target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return lastSystemError();
  if (regular && ftruncate(fd, 0) != 0) {
    std::error_code error = lastSystemError();
    ::close(fd);
    return error;
  }
  return {};
}

// The kernel moves the bytes from file to file; no buffer of ours is needed.
std::error_code copyAll(int from, int to) {
  for (;;) {
    ssize_t moved = sendfile(to, from, nullptr, kMaxSendfile);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return lastSystemError();
    if (moved == 0) return {};
  }
}

// The complete output into a file with other links, which keeps its identity and so every name.
std::error_code copyInto(const std::string& from, const std::string& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return lastSystemError();
  int out = ::open(to.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (out < 0) {
    std::error_code error = lastSystemError();
    ::close(in);
    return error;
  }
  std::error_code error = copyAll(in, out);
  ::close(in);
  if (::close(out) != 0 && !error) error = lastSystemError();
  return error;
}

void releaseSlot(Replacement& replacement) {
  if (replacement.slot >= 0) gSlotInUse[replacement.slot] = 0;
  replacement.slot = -1;
  replacement.temporary.clear();
}

}  // namespace

// The kernel follows every link of `name` when it opens it, /proc's too; the name of the file
// to replace comes from following the links by hand, which is trusted only when it arrives at
// that same file. Anything else is written in place, as it always was.
std::error_code beginReplacement(const std::string& name,
                                 std::initializer_list<FileIdentity> refused,
                                 Replacement& replacement, int& fd) {
  replacement = {};
  if (name.empty()) return errorOf(std::errc::no_such_file_or_directory);
  if (name.find('\0') != std::string::npos) return errorOf(std::errc::invalid_argument);
  replacement.target = name;
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) {
    if (errno != ENOENT) return lastSystemError();
    if (auto error = followLinks(replacement.target)) return error;  // a link to a new file
    return createTemporary(replacement, newFileMode(), fd);
  }
  replacement.targetIdentity = {info.st_dev, info.st_ino, true};
  if (auto error = refuseSameFile(replacement.targetIdentity, refused)) return error;
  bool regular = S_ISREG(info.st_mode);
  if (regular && info.st_nlink >= 1 && !followLinks(replacement.target) &&
      identityOfPath(replacement.target.c_str()).sameFileAs(replacement.targetIdentity)) {
    if (faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) return lastSystemError();
    replacement.copyBack = info.st_nlink > 1;
    return createTemporary(replacement, info.st_mode & 07777, fd);
  }
  replacement.target = name;
  return openInPlace(replacement, regular, fd);
}

std::error_code finishReplacement(Replacement& replacement) {
  if (replacement.temporary.empty()) return {};
  if (replacement.copyBack) {
    std::error_code error = copyInto(replacement.temporary, replacement.target);
    abandonReplacement(replacement);
    return error;
  }
  if (rename(replacement.temporary.c_str(), replacement.target.c_str()) != 0) {
    std::error_code error = lastSystemError();
    abandonReplacement(replacement);
    return error;
  }
  releaseSlot(replacement);
  return {};
}

void abandonReplacement(Replacement& replacement) {
  if (!replacement.temporary.empty()) unlink(replacement.temporary.c_str());
  releaseSlot(replacement);
}

void removeUnfinishedOutputs() {
  for (int slot = 0; slot < kSlots; ++slot) {
    if (gSlotInUse[slot]) unlink(gTemporaryNames[slot]);
  }
}

}  // namespace tapecore
