/*
 * Gives a test a directory that lives as long as its TempDir object, with helpers to write, read
 * and list files there. Failures to create or open for writing throw, but reading a file that
 * cannot be opened gives an empty string, so exists is what tells a missing file from an empty
 * one.
 */
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace testing_support {

TempDir::TempDir() {
  std::string base = std::filesystem::temp_directory_path().string() + "/tapetest.XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable copy that ends in a null.
  std::vector<char> name(base.begin(), base.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = name.data();
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor, which would end the
  // test process.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::entries() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path_))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified; sorting lets a test compare the list with a fixed string.
  std::sort(names.begin(), names.end());
  std::string all;
  for (const std::string& name : names)
    all += name + "\n";
  return all;
}

void TempDir::write(const std::string& name, const std::string& contents) const {
  writeFile(*this / name, contents);
}

std::string TempDir::read(const std::string& name) const {
  return readFile(*this / name);
}

bool TempDir::exists(const std::string& name) const {
  struct stat info {};
  // lstat does not follow links, so a link whose target is missing still exists here.
  return lstat((*this / name).c_str(), &info) == 0;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool writeSparseFile(const std::string& path, std::uint64_t size,
                     const std::vector<FilePiece>& pieces) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Growing the file by ftruncate writes no data: the gaps between the pieces read as zeros and
  // can stay holes.
  if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
    throw std::runtime_error("cannot make " + path);
  for (const FilePiece& piece : pieces) {
    auto n = static_cast<ssize_t>(piece.bytes.size());
    if (pwrite(fd, piece.bytes.data(), piece.bytes.size(), static_cast<off_t>(piece.offset)) != n)
      throw std::runtime_error("cannot write " + path);
  }
  // The end of a file counts as a hole, so a file without real holes gives its size here; only a
  // smaller offset shows that the file system kept it sparse.
  bool holes = lseek(fd, 0, SEEK_HOLE) < static_cast<off_t>(size);
  close(fd);
  return holes;
}

}  // namespace testing_support
