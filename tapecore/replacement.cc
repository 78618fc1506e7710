#include "tapecore/replacement.h"

#include <fcntl.h>
#include <limits.h>
#include <linux/capability.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "sysio/sysio.h"

namespace tapecore {

// How the output reaches its target.
enum class Way {
  none,     // no output under way
  inPlace,  // written where it is: a device, a FIFO, a terminal
  newFile,  // the name names nothing yet: the new file is linked to it when complete
  named,    // a regular file a directory names: renamed over, or copied into
  unnamed,  // a regular file no directory names (a /proc link): copied into
};

// Everything a replacement holds. Every replacement under way is in one list: the signal
// handlers walk it to remove named temporaries, and begin walks it to know a target this
// process already holds. The list only changes with every signal held.
struct ReplacementState {
  ReplacementState* next = nullptr;
  ReplacementState* previous = nullptr;
  bool listed = false;
  Way way = Way::none;
  std::string name;             // as the caller gave it
  int targetDirectory = -1;     // O_PATH of the directory whose entry targetName is the target
  std::string targetName;       // the target's name in targetDirectory
  std::string directoryPath;    // targetDirectory as a failure names it
  int target = -1;              // an existing regular target: open, locked and held since begin
  FileIdentity targetIdentity;  // known for every existing target, in place or not
  bool appendOnlyDirectory = false;  // a directory where no name can be removed or renamed over
  int newDirectory = -1;             // the directory the new file was made in
  bool newElsewhere = false;         // the new file is not in the target's directory
  char temporaryName[NAME_MAX + 1] = {};  // a name of the new file in newDirectory; empty: none
  std::string refusingDirectory;
};

namespace {

using sysio::lastSystemError;

constexpr int kMaxLinkHops = 40;
// A name whose file keeps changing while it is opened, or whose lock keeps passing to a file
// that another run has put in its place, is resolved again this many times at the most.
constexpr int kMaxResolutions = 64;
constexpr int kMaxNameTries = 100;
constexpr std::size_t kMaxSendfile = 1 << 30;  // sendfile moves at most about 2 GiB a call
// Room left in a directory entry for the temporary name's two dots and random suffix.
constexpr std::size_t kSuffixLength = 6;
constexpr std::size_t kMaxTemporaryBase = NAME_MAX - kSuffixLength - 2;

ReplacementState* volatile gUnderWay = nullptr;

struct ReplacementCategory : std::error_category {
  const char* name() const noexcept override { return "tapecore.replacement"; }
  std::string message(int) const override {
    return "changed by another program during the run; not replaced";
  }
};

std::error_code errorOf(std::errc value) {
  return std::make_error_code(value);
}

// Every signal that can be held waits while the list changes and while a target is being put
// in place, so that no handler sees half of either.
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

void enlist(ReplacementState& state) {
  SignalsHeld held;
  state.previous = nullptr;
  state.next = gUnderWay;
  if (state.next) state.next->previous = &state;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gUnderWay = &state;
  state.listed = true;
}

void delist(ReplacementState& state) {
  SignalsHeld held;
  if (!state.listed) return;
  if (state.previous)
    state.previous->next = state.next;
  else
    gUnderWay = state.next;
  if (state.next) state.next->previous = state.previous;
  state.next = state.previous = nullptr;
  state.listed = false;
}

// True when another replacement of this process holds `identity` as its target.
bool heldByThisProcess(const ReplacementState& self, const FileIdentity& identity) {
  for (ReplacementState* state = gUnderWay; state != nullptr; state = state->next) {
    if (state != &self && state->targetIdentity.sameFileAs(identity) && state->target >= 0)
      return true;
  }
  return false;
}

FileIdentity identityOfInfo(const struct stat& info) {
  return {info.st_dev, info.st_ino, true};
}

std::string directoryOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Follows symbolic links where the name ends, so that the file a link points to is replaced
// and the link stays a link. The path it arrives at is checked against what is opened.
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

// What `name` in `directory` is now, without following a link; unknown when it is nothing.
FileIdentity entryIdentity(int directory, const std::string& name) {
  struct stat info {};
  if (fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return {};
  return identityOfInfo(info);
}

// True when the target's name still names the file held since begin: its directory's entry,
// or for a file no directory names, the name as the caller gave it.
bool stillNamed(const ReplacementState& state) {
  if (state.way == Way::unnamed) {
    struct stat info {};
    return stat(state.name.c_str(), &info) == 0 &&
           identityOfInfo(info).sameFileAs(state.targetIdentity);
  }
  return entryIdentity(state.targetDirectory, state.targetName).sameFileAs(state.targetIdentity);
}

// An append-only directory takes new names but lets none be removed or renamed over.
// Most file systems say so among a file's attributes, in one call; the others are asked
// through a descriptor of the directory's own.
bool isAppendOnly(int directory) {
  struct statx attributes {};
  if (statx(directory, "", AT_EMPTY_PATH, 0, &attributes) == 0 &&
      (attributes.stx_attributes_mask & STATX_ATTR_APPEND) != 0)
    return (attributes.stx_attributes & STATX_ATTR_APPEND) != 0;
  int fd = openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool appendOnly = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
  ::close(fd);
  return appendOnly;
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

// Gives the new file on `fd` a fresh name ".NAME.XXXXXX" in its directory: `make` either creates
// it there (a named temporary, when the file system has no unnamed files) or links the unnamed
// file to it. The name is noted before any signal can end the program, so that the handlers
// remove it.
template <typename Make>
std::error_code nameTemporary(ReplacementState& state, Make make) {
  std::string name(1, '.');
  name.append(state.targetName, 0, kMaxTemporaryBase).append(1, '.').append(kSuffixLength, 'X');
  for (int tries = 0; tries < kMaxNameTries; ++tries) {
    fillSuffix(name.data() + name.size() - kSuffixLength);
    SignalsHeld held;
    if (make(name.c_str())) {
      std::memcpy(state.temporaryName, name.c_str(), name.size() + 1);
      return {};
    }
    if (errno != EEXIST) return lastSystemError();
  }
  return errorOf(std::errc::file_exists);
}

// Removes the new file's name, if it has one; the file itself goes with its last descriptor.
void removeTemporaryName(ReplacementState& state) {
  SignalsHeld held;
  if (state.temporaryName[0] == '\0') return;
  unlinkat(state.newDirectory, state.temporaryName, 0);
  state.temporaryName[0] = '\0';
}

// Links the unnamed file on `fd` to `name` in `directory`. Linking a descriptor needs a
// privilege that /proc's link to it does not.
bool linkUnnamed(int fd, int directory, const char* name) {
  if (linkat(fd, "", directory, name, AT_EMPTY_PATH) == 0) return true;
  if (errno != ENOENT && errno != EPERM) return false;
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  return linkat(AT_FDCWD, path.c_str(), directory, name, AT_SYMLINK_FOLLOW) == 0;
}

// File systems without unnamed files answer O_TMPFILE in one of these ways.
bool noUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The new file in `directory`: unnamed, or where the file system has none, a named temporary
// that is never opened again by its name. `mode` is that of a new file under the umask and the
// directory's default ACL.
std::error_code createNewFile(ReplacementState& state, int directory, mode_t mode, int& fd) {
  state.newDirectory = directory;
  fd = openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
  if (fd >= 0) return {};
  if (!noUnnamedFiles(errno)) return lastSystemError();
  if (directory == state.targetDirectory && isAppendOnly(directory))
    return errorOf(std::errc::operation_not_permitted);  // its name could never be removed
  return nameTemporary(state, [&](const char* name) {
    fd = openat(directory, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                0600);
    return fd >= 0;
  });
}

// Where the new file goes when the target's directory takes none: $TMPDIR, else /tmp.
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
    error = createNewFile(state, directory, 0600, fd);
    if (!error) {
      state.newElsewhere = true;
      return {};
    }
    ::close(directory);
    state.newDirectory = -1;
  }
  return error;
}

// A want of descriptors or memory is the program's own, not a refusal of the directory.
bool outOfDescriptors(std::error_code error) {
  return error == std::errc::too_many_files_open ||
         error == std::errc::too_many_files_open_in_system || error == std::errc::not_enough_memory;
}

// The outcome of one attempt to resolve and open the target: done (with or without a failure),
// or the name changed meanwhile and is to be resolved again.
struct Attempt {
  std::error_code error;
  bool again = false;
};

Attempt resolveAgain() {
  return {{}, true};
}

// A new file: the name must still name nothing once its directory is held.
Attempt beginNew(ReplacementState& state, const std::string& name, int& fd) {
  std::string path = name;
  if (auto error = followLinks(path)) return {error};  // a link to a new file
  if (auto error = openTargetDirectory(state, path)) return {error};
  if (entryIdentity(state.targetDirectory, state.targetName).known) return resolveAgain();
  state.way = Way::newFile;
  std::error_code error = createNewFile(state, state.targetDirectory, 0666, fd);
  if (error && !outOfDescriptors(error)) state.refusingDirectory = state.directoryPath;
  return {error};
}

// Takes the lock of the target, waiting for a run that holds it; a target that this process
// already writes is refused, since waiting for itself would never end.
std::error_code lockTarget(ReplacementState& state) {
  if (flock(state.target, LOCK_EX | LOCK_NB) == 0) return {};
  if (errno != EWOULDBLOCK) return lastSystemError();
  if (heldByThisProcess(state, state.targetIdentity)) return sameFileError();
  while (flock(state.target, LOCK_EX) != 0) {
    if (errno != EINTR) return lastSystemError();
  }
  return {};
}

// Opens the regular file `found` for writing, through its directory's entry where the links
// of `name` lead to it, else (a /proc link to a file no directory names) through `name`.
Attempt openRegular(ReplacementState& state, const std::string& name, const FileIdentity& found) {
  constexpr int kFlags = O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  std::string path = name;
  if (!followLinks(path) && !openTargetDirectory(state, path) &&
      entryIdentity(state.targetDirectory, state.targetName).sameFileAs(found)) {
    state.way = Way::named;
    state.target = openat(state.targetDirectory, state.targetName.c_str(), kFlags | O_NOFOLLOW);
  } else {
    closeIfOpen(state.targetDirectory);
    state.way = Way::unnamed;
    state.target = ::open(name.c_str(), kFlags);
  }
  if (state.target < 0) {
    bool changed = errno == ENOENT || errno == ELOOP || errno == ENXIO;
    return changed ? resolveAgain() : Attempt{lastSystemError()};
  }
  struct stat info {};
  if (fstat(state.target, &info) != 0) return {lastSystemError()};
  if (!S_ISREG(info.st_mode) || !identityOfInfo(info).sameFileAs(found)) return resolveAgain();
  return {};
}

// An existing regular file, opened and locked; then the new file goes beside it, or elsewhere
// when its directory takes none (and is then copied into it).
Attempt beginRegular(ReplacementState& state, const std::string& name, const FileIdentity& found,
                     int& fd) {
  state.targetIdentity = found;
  Attempt opened = openRegular(state, name, found);
  if (opened.error || opened.again) return opened;
  if (auto error = lockTarget(state)) return {error};
  if (!stillNamed(state)) return resolveAgain();  // the run that held the lock replaced it
  if (state.way == Way::unnamed) return {createElsewhere(state, fd)};
  state.appendOnlyDirectory = isAppendOnly(state.targetDirectory);
  if (!createNewFile(state, state.targetDirectory, 0600, fd)) return {};
  return {createElsewhere(state, fd)};
}

// Devices, FIFOs and terminals are written where they are; a name that has become a regular
// file meanwhile is resolved again, never written in place.
Attempt beginInPlace(ReplacementState& state, const std::string& name, const FileIdentity& found,
                     int& fd) {
  fd = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? resolveAgain() : Attempt{lastSystemError()};
  struct stat info {};
  if (fstat(fd, &info) != 0) return {lastSystemError()};
  if (S_ISREG(info.st_mode) || !identityOfInfo(info).sameFileAs(found)) {
    closeIfOpen(fd);
    return resolveAgain();
  }
  state.way = Way::inPlace;
  state.targetIdentity = found;
  return {};
}

Attempt resolveOnce(ReplacementState& state, const std::string& name,
                    std::initializer_list<FileIdentity> refused, int& fd) {
  struct stat info {};
  if (stat(name.c_str(), &info) != 0) {
    if (errno != ENOENT) return {lastSystemError()};
    return beginNew(state, name, fd);
  }
  FileIdentity found = identityOfInfo(info);
  if (auto error = refuseSameFile(found, refused)) return {error};
  if (!S_ISREG(info.st_mode)) return beginInPlace(state, name, found, fd);
  return beginRegular(state, name, found, fd);
}

// Closes whatever the replacement holds and removes the new file's name; the caller closes the
// descriptor begin gave.
void release(ReplacementState& state) {
  removeTemporaryName(state);
  if (state.newDirectory != state.targetDirectory) closeIfOpen(state.newDirectory);
  state.newDirectory = -1;
  state.newElsewhere = false;
  closeIfOpen(state.target);
  closeIfOpen(state.targetDirectory);
  state.appendOnlyDirectory = false;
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

// A write drops a file's capabilities, whoever writes it.
bool keptByAWrite(std::string_view name) {
  return name != "security.capability";
}

// The ACL is the attribute system.posix_acl_access, so copying every attribute copies it too;
// what the new file got of its own (from a default ACL) and the target lacks goes.
std::error_code copyAttributes(int from, int to) {
  std::vector<char> names, ownNames, value, ownValue;
  if (auto error = attributeNames(from, names)) return error;
  if (auto error = attributeNames(to, ownNames)) return error;
  for (std::size_t at = 0; at < names.size(); at += std::strlen(names.data() + at) + 1) {
    const char* name = names.data() + at;
    if (!keptByAWrite(name)) continue;
    if (auto error = attributeValue(from, name, value)) return error;
    if (listed(ownNames, name) && !attributeValue(to, name, ownValue) && ownValue == value)
      continue;
    if (fsetxattr(to, name, value.data(), value.size(), 0) != 0) return lastSystemError();
  }
  for (std::size_t at = 0; at < ownNames.size(); at += std::strlen(ownNames.data() + at) + 1) {
    const char* name = ownNames.data() + at;
    if ((!listed(names, name) || !keptByAWrite(name)) && fremovexattr(to, name) != 0)
      return lastSystemError();
  }
  return {};
}

// Whether this process may keep set-user-ID and set-group-ID bits when it writes a file.
bool mayKeepSetIdBits() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_TO_INDEX(CAP_FSETID)].effective & CAP_TO_MASK(CAP_FSETID)) != 0;
}

// The mode a write leaves: without the privilege, the set-user-ID bit goes, and the
// set-group-ID bit where the group may execute.
mode_t modeAfterAWrite(mode_t mode) {
  mode &= 07777;
  if ((mode & (S_ISUID | S_ISGID)) == 0 || mayKeepSetIdBits()) return mode;
  mode &= ~static_cast<mode_t>(S_ISUID);
  if (mode & S_IXGRP) mode &= ~static_cast<mode_t>(S_ISGID);
  return mode;
}

// Gives the new file on `fd` the identity the target has now. Owner and group first, since
// changing them clears the set-ID bits; the mode last, since it also sets the ACL's mask.
// Whatever did not take leaves the new file a different file: it is then copied instead.
bool takeIdentity(const ReplacementState& state, const struct stat& now, int fd) {
  mode_t mode = modeAfterAWrite(now.st_mode);
  if (fchown(fd, now.st_uid, now.st_gid) != 0) return false;
  if (copyAttributes(state.target, fd)) return false;
  if (fchmod(fd, mode) != 0) return false;
  struct stat made {};
  return fstat(fd, &made) == 0 && made.st_uid == now.st_uid && made.st_gid == now.st_gid &&
         (made.st_mode & 07777) == mode;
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

// The whole output, read from the new file's own descriptor, into the held target, which keeps
// its inode and so all of its identity. The target has been locked since begin; the space is
// reserved before the first byte changes, so that a full disk leaves the target as it was (a
// file system that cannot reserve space is written without).
std::error_code copyIntoTarget(const ReplacementState& state, int from) {
  struct stat made {};
  if (fstat(from, &made) != 0) return lastSystemError();
  if (made.st_size > 0 && fallocate(state.target, FALLOC_FL_KEEP_SIZE, 0, made.st_size) != 0 &&
      errno != EOPNOTSUPP && errno != ENOSYS)
    return lastSystemError();
  if (lseek(state.target, 0, SEEK_SET) != 0) return lastSystemError();
  if (auto error = copyAll(from, state.target)) return error;
  if (ftruncate(state.target, made.st_size) != 0) return lastSystemError();
  return {};
}

// The new file's name beside the target: the named temporary's own, or one the unnamed file
// is linked to now.
std::error_code nameBesideTarget(ReplacementState& state, int fd) {
  if (state.temporaryName[0] != '\0') return {};
  return nameTemporary(state,
                       [&](const char* name) { return linkUnnamed(fd, state.newDirectory, name); });
}

// A complete new file appears under a name that still names nothing: a link, never a rename,
// so that a file another program put there meanwhile stays.
std::error_code finishNew(ReplacementState& state, int fd) {
  bool linked;
  if (state.temporaryName[0] == '\0') {
    linked = linkUnnamed(fd, state.targetDirectory, state.targetName.c_str());
  } else {
    mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) return lastSystemError();
    linked = linkat(state.newDirectory, state.temporaryName, state.targetDirectory,
                    state.targetName.c_str(), 0) == 0;
  }
  if (!linked && errno == EEXIST) return targetChangedError();
  if (!linked) {
    std::error_code error = lastSystemError();
    if (!outOfDescriptors(error)) state.refusingDirectory = state.directoryPath;
    return error;
  }
  removeTemporaryName(state);
  if (!entryIdentity(state.targetDirectory, state.targetName).sameFileAs(identityOf(fd)))
    return targetChangedError();
  return {};
}

// Renames the new file over the target. A directory that refuses it (a file another user owns
// in a sticky directory, a file mounted on its name) leaves the output to be copied instead.
std::error_code renameOver(ReplacementState& state, int fd, bool& refused) {
  if (auto error = nameBesideTarget(state, fd)) return error;
  if (renameat(state.newDirectory, state.temporaryName, state.targetDirectory,
               state.targetName.c_str()) != 0) {
    refused = true;
    std::error_code error = lastSystemError();
    removeTemporaryName(state);
    return error;
  }
  {
    SignalsHeld held;
    state.temporaryName[0] = '\0';
  }
  if (!entryIdentity(state.targetDirectory, state.targetName).sameFileAs(identityOf(fd)))
    return targetChangedError();
  return {};
}

// An existing target, as it is now: its name must still name it; then the new file takes its
// whole identity and is renamed over it, or the output is copied into it where the new file
// cannot be the same file (other links, another directory, an identity it cannot take).
std::error_code finishExisting(ReplacementState& state, int fd) {
  struct stat now {};
  if (fstat(state.target, &now) != 0) return lastSystemError();
  if (!stillNamed(state)) return targetChangedError();
  bool copy = state.way == Way::unnamed || state.newElsewhere || now.st_nlink > 1 ||
              state.appendOnlyDirectory || !takeIdentity(state, now, fd);
  if (copy) return copyIntoTarget(state, fd);
  bool refused = false;
  std::error_code error = renameOver(state, fd, refused);
  if (!refused) return error;
  if (!stillNamed(state)) return targetChangedError();
  return copyIntoTarget(state, fd);
}

// Lets go of everything but the name of the directory that refused, which the caller may still
// ask for; swapped, not copied, so that no allocation can fail here.
void abandonKeepingRefusal(Replacement& replacement, ReplacementState& state) {
  std::string refusing;
  refusing.swap(state.refusingDirectory);
  replacement.abandon();
  state.refusingDirectory.swap(refusing);
}

}  // namespace

std::error_code targetChangedError() {
  static const ReplacementCategory category;
  return {1, category};
}

Replacement::Replacement() = default;

Replacement::~Replacement() {
  abandon();
}

// The kernel follows every link of `name` when it opens it, /proc's too; the directory entry
// of the file to replace comes from following the links by hand, and is trusted only when it
// names what was opened.
std::error_code Replacement::begin(const std::string& name,
                                   std::initializer_list<FileIdentity> refused, int& fd) {
  abandon();
  if (!state_) {
    state_.reset(new (std::nothrow) ReplacementState);
    if (!state_) return errorOf(std::errc::not_enough_memory);
  }
  fd = -1;
  if (name.empty()) return errorOf(std::errc::no_such_file_or_directory);
  if (name.find('\0') != std::string::npos) return errorOf(std::errc::invalid_argument);
  for (int round = 0; round < kMaxResolutions; ++round) {
    enlist(*state_);
    Attempt attempt;
    try {
      state_->name = name;
      attempt = resolveOnce(*state_, name, refused, fd);
    } catch (const std::bad_alloc&) {
      attempt = {errorOf(std::errc::not_enough_memory)};
    }
    if (!attempt.again && !attempt.error) return {};
    closeIfOpen(fd);
    abandonKeepingRefusal(*this, *state_);
    if (!attempt.again) return attempt.error;
  }
  return targetChangedError();
}

std::error_code Replacement::finish(int fd) {
  if (!writesElsewhere()) {
    abandon();
    return ::close(fd) != 0 ? lastSystemError() : std::error_code{};
  }
  std::error_code error;
  try {
    SignalsHeld held;
    // Locked before it has a name, so that another run into the same output waits until the
    // check that the name names it is done: nothing but another program can fail that check.
    flock(fd, LOCK_EX | LOCK_NB);
    error = state_->way == Way::newFile ? finishNew(*state_, fd) : finishExisting(*state_, fd);
  } catch (const std::bad_alloc&) {
    error = errorOf(std::errc::not_enough_memory);
  }
  if (::close(fd) != 0 && !error) error = lastSystemError();
  abandonKeepingRefusal(*this, *state_);
  return error;
}

void Replacement::abandon() {
  if (!state_) return;
  release(*state_);
  delist(*state_);
  state_->way = Way::none;
  state_->name.clear();
  state_->refusingDirectory.clear();
  state_->targetIdentity = {};
}

bool Replacement::writesElsewhere() const {
  return state_ &&
         (state_->way == Way::newFile || state_->way == Way::named || state_->way == Way::unnamed);
}

FileIdentity Replacement::targetIdentity() const {
  return state_ ? state_->targetIdentity : FileIdentity{};
}

const std::string& Replacement::refusingDirectory() const {
  static const std::string none;
  return state_ ? state_->refusingDirectory : none;
}

void removeUnfinishedOutputs() {
  for (ReplacementState* state = gUnderWay; state != nullptr; state = state->next) {
    if (state->temporaryName[0] != '\0') unlinkat(state->newDirectory, state->temporaryName, 0);
  }
}

}  // namespace tapecore
