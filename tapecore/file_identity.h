// Which file a descriptor designates, so that a program can refuse to write the file it reads (or
// read the file it writes) however the two names were spelt: relative, absolute, through a link.
#pragma once

#include <sys/types.h>

#include <initializer_list>
#include <system_error>

namespace tapecore {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;

  /// True when both identities are known and name the same file.
  bool sameFileAs(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

/// The identity of the file open on `fd`; unknown when `fd` is not open.
FileIdentity identityOf(int fd);
/// The identity of the file `path` names, links followed; unknown when there is none.
FileIdentity identityOfPath(const char* path);

/// The failure of an open refused because the file is one the program must not open twice.
std::error_code sameFileError();

/// sameFileError() when `identity` is any of `refused`, otherwise no failure.
std::error_code refuseSameFile(const FileIdentity& identity,
                               std::initializer_list<FileIdentity> refused);

}  // namespace tapecore
