/*
 * Tells files apart by the device and inode numbers the system reports, and turns a match with a
 * refused one into an error code.
 */
#include "tapecore/file_identity.h"

#include <sys/stat.h>

#include <string>

namespace tapecore {
namespace {

struct SameFileCategory : std::error_category {
  const char* name() const noexcept override { return "tapecore"; }
  std::string message(int) const override { return "is a file already open"; }
};

}  // namespace

FileIdentity identityOf(int fd) {
  struct stat info {};
  // The default identity has `known` false, so it matches nothing, not even another unknown one.
  if (fd < 0 || fstat(fd, &info) != 0) return {};
  return {info.st_dev, info.st_ino, true};
}

FileIdentity identityOfPath(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return {};
  return {info.st_dev, info.st_ino, true};
}

std::error_code sameFileError() {
  // Static, since error codes keep a pointer to their category and compare it by address.
  static const SameFileCategory category;
  return {1, category};
}

std::error_code refuseSameFile(const FileIdentity& identity,
                               std::initializer_list<FileIdentity> refused) {
  for (const FileIdentity& other : refused) {
    if (identity.sameFileAs(other)) return sameFileError();
  }
  return {};
}

}  // namespace tapecore
