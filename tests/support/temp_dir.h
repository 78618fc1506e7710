// A fresh directory per test, removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  /// The full path of `name` inside the directory.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& contents) const;
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  /// The names in the directory, sorted, each followed by a line feed: shows leftover files.
  std::string entries() const;

 private:
  std::string path_;
};

/// The whole contents of a file, or the empty string when it cannot be read.
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& contents);

/// Bytes at an offset of a file.
struct FilePiece {
  std::uint64_t offset;
  std::string bytes;
};
/// Makes `path` a file of `size` bytes that holds `pieces` and zeros elsewhere, written as a
/// sparse file: the zeros lie in holes as far as the file system keeps them. Returns whether it
/// keeps any, as some file systems do not.
bool writeSparseFile(const std::string& path, std::uint64_t size,
                     const std::vector<FilePiece>& pieces);

}  // namespace testing_support
