#include "tapecore/replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "sysio/sysio.h"

namespace tapecore {

// Everything a replacement holds. While it has a temporary file it is in the list of unfinished
// outputs, which the signal handlers walk; the list only changes with every signal held.
struct ReplacementState {
  ReplacementState* next = nullptr;
  ReplacementState* previous = nullptr;
  int temporaryDirectory = -1;            // where the temporary file is, once there is one
  char temporaryName[NAME_MAX + 1] = {};  // its name there; empty when none
  int targetDirectory = -1;
  std::string targetName;       // the target's name in targetDirectory
  std::string directoryPath;    // targetDirectory as a failure names it
  int target = -1;              // an existing target, open for writing since begin
  struct stat targetInfo {};    // what the target was then
  FileIdentity targetIdentity;  // known for every existing target, in place or not
  bool copyInto = false;        // the target's identity cannot go to a new file
  std::string refusingDirectory;
};

namespace {

using sysio::lastSystemError;

constexpr int kMaxLinkHops = 40;
constexpr int kMaxNameTries = 100;
constexpr std::size_t kMaxSendfile = 1 << 30;  // sendfile moves at most about 2 GiB a call
// Room left in a directory entry for the temporary name's two dots and random suffix.
constexpr std::size_t kSuffixLength = 6;
constexpr std::size_t kMaxTemporaryBase = NAME_MAX - kSuffixLength - 2;

ReplacementState* volatile gUnfinished = nullptr;

std::error_code errorOf(std::errc value) {
  return std::make_error_code(value);
}

// Every signal that can be held waits while the list of unfinished outputs changes and while a
// target is being rewritten, so that no handler sees half of either.
struct SignalsHeld {
  sigset_t previous;
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

void closeIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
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

// The directory of `path`, held by a descriptor from now on, and the name in it.
std::error_code openTargetDirectory(ReplacementState& state, const std::string& path) {
  std::string directory = directoryOf(path);
  state.targetName = path.substr(directory.size());
  if (directory.size() > 1) directory.pop_back();  // "sub/" is "sub", but "/" stays
  state.directoryPath = directory.empty() ? "." : directory;
  state.targetDirectory = ::open(state.directoryPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (state.targetDirectory < 0) return lastSystemError();
  if (state.targetName.empty()) return errorOf(std::errc::is_a_directory);
  return {};
}

void fillSuffix(char* suffix) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kSuffixLength];
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) * 2654435761u ^
                        static_cast<std::uint64_t>(getpid());
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix = mix >> 8 | mix << 56;
    }
  }
  for (std::size_t i = 0; i < kSuffixLength; ++i)
    suffix[i] = kLetters[bytes[i] % kLetters.size()];
}

void enlist(ReplacementState& state) {
  state.previous = nullptr;
  state.next = gUnfinished;
  if (state.next) state.next->previous = &state;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gUnfinished = &state;
}

void delist(ReplacementState& state) {
  if (state.previous)
    state.previous->next = state.next;
  else
    gUnfinished = state.next;
  if (state.next) state.next->previous = state.previous;
  state.next = state.previous = nullptr;
}

// Makes ".NAME.XXXXXX" in `directory` with `mode`, under the umask and the directory's default
// ACL as any new file, and puts it in the list before any signal can end the program. The
// descriptor of `directory` is the temporary's own from then on.
std::error_code createTemporary(ReplacementState& state, int directory, mode_t mode, int& fd) {
  std::string name(1, '.');
  name.append(state.targetName, 0, kMaxTemporaryBase).append(1, '.').append(kSuffixLength, 'X');
  for (int tries = 0; tries < kMaxNameTries; ++tries) {
    fillSuffix(name.data() + name.size() - kSuffixLength);
    SignalsHeld held;
    fd = openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return lastSystemError();
    state.temporaryDirectory = directory;
    std::memcpy(state.temporaryName, name.c_str(), name.size() + 1);
    enlist(state);
    return {};
  }
  return errorOf(std::errc::file_exists);
}

void removeTemporary(ReplacementState& state) {
  SignalsHeld held;
  if (state.temporaryName[0] != '\0') {
    unlinkat(state.temporaryDirectory, state.temporaryName, 0);
    state.temporaryName[0] = '\0';
    delist(state);
  }
  if (state.temporaryDirectory != state.targetDirectory) closeIfOpen(state.temporaryDirectory);
  state.temporaryDirectory = -1;
}

void release(ReplacementState& state) {
  removeTemporary(state);
  closeIfOpen(state.target);
  closeIfOpen(state.targetDirectory);
}

// Where a temporary file goes when the target's directory takes none: $TMPDIR, else /tmp.
std::error_code createElsewhere(ReplacementState& state, int& fd) {
  const char* fromEnvironment = std::getenv("TMPDIR");
  std::error_code error = errorOf(std::errc::no_such_file_or_directory);
  for (const char* place : {fromEnvironment, "/tmp"}) {
    if (place == nullptr || place[0] != '/') continue;
    int directory = ::open(place, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) {
      error = lastSystemError();
      continue;
    }
    error = createTemporary(state, directory, 0600, fd);
    if (!error) return {};
    ::close(directory);
  }
  return error;
}

// A want of descriptors or memory is the program's own, not a refusal of the directory.
bool outOfDescriptors(std::error_code error) {
  return error == std::errc::too_many_files_open ||
         error == std::errc::too_many_files_open_in_system || error == std::errc::not_enough_memory;
}

// A new file: it appears under its name, by a rename, only once complete.
std::error_code beginNew(ReplacementState& state, const std::string& name, int& fd) {
  std::string path = name;
  if (auto error = followLinks(path)) return error;  // a link to a new file
  if (auto error = openTargetDirectory(state, path)) return error;
  std::error_code error = createTemporary(state, state.targetDirectory, 0666, fd);
  if (error && !outOfDescriptors(error)) state.refusingDirectory = state.directoryPath;
  return error;
}

// An existing regular file is opened for writing now, without following a link swapped in
// since it was found; the output goes beside it, or elsewhere when its directory takes none,
// and then can only be copied into it.
std::error_code beginExisting(ReplacementState& state, int& fd) {
  state.target = openat(state.targetDirectory, state.targetName.c_str(),
                        O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (state.target < 0) return lastSystemError();
  if (fstat(state.target, &state.targetInfo) != 0) return lastSystemError();
  if (!identityOf(state.target).sameFileAs(state.targetIdentity))
    return errorOf(std::errc::resource_unavailable_try_again);  // swapped while it was found
  state.copyInto = state.targetInfo.st_nlink > 1;
  if (!createTemporary(state, state.targetDirectory, 0600, fd)) return {};
  state.copyInto = true;
  return createElsewhere(state, fd);
}

// Devices, FIFOs and the files of /proc's links are written where they are.
std::error_code openInPlace(const std::string& name, bool regular, int& fd) {
  fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return lastSystemError();
  if (regular && ftruncate(fd, 0) != 0) {
    std::error_code error = lastSystemError();
    ::close(fd);
    return error;
  }
  return {};
}

// The extended attributes of `fd`, names separated by NUL bytes; none where the file system
// keeps none.
std::error_code attributeNames(int fd, std::vector<char>& names) {
  for (;;) {
    ssize_t size = flistxattr(fd, nullptr, 0);
    if (size < 0 && errno == ENOTSUP) size = 0;
    if (size < 0) return lastSystemError();
    names.resize(static_cast<std::size_t>(size));
    if (size == 0) return {};
    size = flistxattr(fd, names.data(), names.size());
    if (size >= 0) {
      names.resize(static_cast<std::size_t>(size));
      return {};
    }
    if (errno != ERANGE) return lastSystemError();  // grown meanwhile: ask again
  }
}

std::error_code attributeValue(int fd, const char* name, std::vector<char>& value) {
  for (;;) {
    ssize_t size = fgetxattr(fd, name, nullptr, 0);
    if (size < 0) return lastSystemError();
    value.resize(static_cast<std::size_t>(size));
    size = fgetxattr(fd, name, value.data(), value.size());
    if (size >= 0) {
      value.resize(static_cast<std::size_t>(size));
      return {};
    }
    if (errno != ERANGE) return lastSystemError();
  }
}

bool listed(const std::vector<char>& names, std::string_view name) {
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    if (name == names.data() + at) return true;
  }
  return false;
}

// The ACL is the attribute system.posix_acl_access, so copying every attribute copies it too;
// what the new file got of its own (from a default ACL) and the target lacks goes.
std::error_code copyAttributes(int from, int to) {
  std::vector<char> names, ownNames, value, ownValue;
  if (auto error = attributeNames(from, names)) return error;
  if (auto error = attributeNames(to, ownNames)) return error;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (auto error = attributeValue(from, name, value)) return error;
    if (listed(ownNames, name) && !attributeValue(to, name, ownValue) && ownValue == value)
      continue;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return lastSystemError();
  }
  for (std::size_t at = 0; at < ownNames.size(); at += std::strlen(ownNames.data() + at) + 1) {
    const char* name = ownNames.data() + at;
    if (!listed(names, name) && fremovexattr(to, name) != 0) return lastSystemError();
  }
  return {};
}

// Owner and group first, since changing them clears the set-user-ID and set-group-ID bits; the
// mode last, since it also sets the ACL's mask. Whatever did not take leaves the temporary file
// a different file, so the output is copied into the target instead.
bool takeIdentity(const ReplacementState& state, int fd) {
  const struct stat& target = state.targetInfo;
  if (fchown(fd, target.st_uid, target.st_gid) != 0) return false;
  if (copyAttributes(state.target, fd)) return false;
  if (fchmod(fd, target.st_mode & 07777) != 0) return false;
  struct stat made {};
  return fstat(fd, &made) == 0 && made.st_uid == target.st_uid && made.st_gid == target.st_gid &&
         (made.st_mode & 07777) == (target.st_mode & 07777);
}

// The kernel moves the bytes from file to file; no buffer of ours is needed.
std::error_code copyAll(int from, int to) {
  off_t offset = 0;
  for (;;) {
    ssize_t moved = sendfile(to, from, &offset, kMaxSendfile);
    if (moved < 0 && errno == EINTR) continue;
    if (moved < 0) return lastSystemError();
    if (moved == 0) return {};
  }
}

std::error_code lockExclusively(int fd) {
  while (flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR) return lastSystemError();
  }
  return {};
}

// The whole output into the target, which keeps its inode and so all of its identity. The lock
// makes two runs into one file follow each other; the ending signals wait, so that the target
// is never left holding part of the output; the space is reserved before the first byte
// changes, so that a full disk leaves the target as it was. A file system that cannot reserve
// space is written without.
std::error_code copyIntoTarget(const ReplacementState& state, int from) {
  struct stat made {};
  if (fstat(from, &made) != 0) return lastSystemError();
  if (auto error = lockExclusively(state.target)) return error;
  SignalsHeld held;
  if (made.st_size > 0 && fallocate(state.target, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return lastSystemError();
  if (lseek(state.target, 0, SEEK_SET) != 0) return lastSystemError();
  if (auto error = copyAll(from, state.target)) return error;
  if (ftruncate(state.target, made.st_size) != 0) return lastSystemError();
  flock(state.target, LOCK_UN);
  return {};
}

// Renames the complete temporary file over the target.
std::error_code renameOver(ReplacementState& state) {
  if (renameat(state.temporaryDirectory, state.temporaryName, state.targetDirectory,
               state.targetName.c_str()) != 0)
    return lastSystemError();
  SignalsHeld held;
  state.temporaryName[0] = '\0';
  delist(state);
  return {};
}

std::error_code copyAndClose(const ReplacementState& state, int fd) {
  std::error_code error = copyIntoTarget(state, fd);
  if (::close(fd) != 0 && !error) error = lastSystemError();
  return error;
}

// A new file is renamed into place, and so is an existing one once the temporary file has all
// of its identity. Otherwise, or where the directory refuses the rename (a file another user
// owns in a sticky directory, a file mounted on its name), the output is copied into the
// target. For a new file there is nothing to copy into: the directory's refusal is the failure.
std::error_code finishThroughTemporary(ReplacementState& state, int fd) {
  if (state.copyInto || (state.target >= 0 && !takeIdentity(state, fd)))
    return copyAndClose(state, fd);
  if (::close(fd) != 0) return lastSystemError();  // the output did not all arrive
  std::error_code error = renameOver(state);
  if (!error) return {};
  if (state.target < 0) {
    state.refusingDirectory = state.directoryPath;
    return error;
  }
  fd = openat(state.temporaryDirectory, state.temporaryName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return lastSystemError();
  return copyAndClose(state, fd);
}

}  // namespace

Replacement::Replacement() = default;

Replacement::~Replacement() {
  abandon();
}

// The kernel follows every link of `name` when it opens it, /proc's too; the name of the file
// to replace comes from following the links by hand, which is trusted only when it arrives at
// that same file. Anything else is written in place, as it always was.
std::error_code Replacement::begin(const std::string& name,
                                   std::initializer_list<FileIdentity> refused, int& fd) {
  abandon();
  state_ = std::make_unique<ReplacementState>();
  if (name.empty()) return errorOf(std::errc::no_such_file_or_directory);
  if (name.find('\0') != std::string::npos) return errorOf(std::errc::invalid_argument);
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) {
    if (errno != ENOENT) return lastSystemError();
    std::error_code error = beginNew(*state_, name, fd);
    if (error) release(*state_);
    return error;
  }
  state_->targetIdentity = {info.st_dev, info.st_ino, true};
  if (auto error = refuseSameFile(state_->targetIdentity, refused)) return error;
  bool regular = S_ISREG(info.st_mode);
  std::string path = name;
  struct stat found {};
  if (regular && !followLinks(path) && !openTargetDirectory(*state_, path) &&
      fstatat(state_->targetDirectory, state_->targetName.c_str(), &found, AT_SYMLINK_NOFOLLOW) ==
          0 &&
      FileIdentity{found.st_dev, found.st_ino, true}.sameFileAs(state_->targetIdentity)) {
    std::error_code error = beginExisting(*state_, fd);
    if (error) release(*state_);
    return error;
  }
  release(*state_);
  return openInPlace(name, regular, fd);
}

std::error_code Replacement::finish(int fd) {
  if (!writesElsewhere()) {
    abandon();
    return ::close(fd) != 0 ? lastSystemError() : std::error_code{};
  }
  std::error_code error = finishThroughTemporary(*state_, fd);
  std::string refusing = state_->refusingDirectory;
  abandon();
  state_->refusingDirectory = refusing;
  return error;
}

void Replacement::abandon() {
  if (!state_) return;
  release(*state_);
  state_->refusingDirectory.clear();
  state_->targetIdentity = {};
  state_->copyInto = false;
}

bool Replacement::writesElsewhere() const {
  return state_ && state_->temporaryName[0] != '\0';
}

FileIdentity Replacement::targetIdentity() const {
  return state_ ? state_->targetIdentity : FileIdentity{};
}

const std::string& Replacement::refusingDirectory() const {
  static const std::string none;
  return state_ ? state_->refusingDirectory : none;
}

void removeUnfinishedOutputs() {
  for (ReplacementState* state = gUnfinished; state != nullptr; state = state->next) {
    if (state->temporaryName[0] != '\0')
      unlinkat(state->temporaryDirectory, state->temporaryName, 0);
  }
}

}  // namespace tapecore
