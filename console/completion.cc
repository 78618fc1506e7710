/*
 * Reads one directory once and folds each matching name into two results: the beginning that the
 * names share and a bounded, sorted set for display. An entry is filtered first, then tested for
 * being a directory, then added to both. Only the part of the shared text beyond what was typed is
 * returned for insertion.
 */
#include "console/completion.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "console/text_width.h"

namespace console {
namespace {

bool isCandidate(std::string_view name, std::string_view typed) {
  if (!name.starts_with(typed)) return false;
  if (name.starts_with('.') && !typed.starts_with('.')) return false;
  return !holdsControl(name);
}

bool isDirectory(DIR* directory, const dirent& entry) {
  if (entry.d_type == DT_DIR) return true;
  // An unknown type or a link needs a stat, which follows the link; a dangling link fails it and
  // counts as no directory.
  if (entry.d_type != DT_UNKNOWN && entry.d_type != DT_LNK) return false;
  struct stat status {};
  return fstatat(dirfd(directory), entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// Bytes at the start of `a` and `b` that hold the same whole characters: a cut inside a
// character would put half of it into the reply.
std::size_t commonLength(std::string_view a, std::string_view b) {
  std::size_t at = 0;
  while (at < a.size() && at < b.size()) {
    std::size_t length = characterLength(a, at);
    if (a.substr(at, length) != b.substr(at, length)) break;
    at += length;
  }
  return at;
}

// The first kShownCandidates names in order, kept as they come.
void keepShown(std::set<std::string>& shown, std::string name) {
  shown.insert(std::move(name));
  // Dropping the last name in order keeps the set bounded however large the directory is.
  if (shown.size() > kShownCandidates) shown.erase(std::prev(shown.end()));
}

}  // namespace

Completion completePath(std::string_view path) {
  std::size_t slash = path.rfind('/');
  // The slash is kept, so "/et" opens "/" and not an empty path.
  std::string directoryName =
      slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
  std::string_view typed = slash == std::string_view::npos ? path : path.substr(slash + 1);
  Completion completion;
  DIR* directory = opendir(directoryName.c_str());
  if (!directory) return completion;
  std::string common;
  bool soleIsDirectory = false;
  std::set<std::string> shown;
  while (const dirent* entry = readdir(directory)) {
    std::string_view name = entry->d_name;
    if (!isCandidate(name, typed)) continue;
    soleIsDirectory = isDirectory(directory, *entry);
    // Later names can only shorten the common text: "tape1" then "tape22" leaves "tape".
    common =
        completion.count++ == 0 ? std::string(name) : common.substr(0, commonLength(common, name));
    keepShown(shown, std::string(name) + (soleIsDirectory ? "/" : ""));
  }
  closedir(directory);
  if (completion.count == 0) return completion;
  if (common.size() > typed.size()) completion.insert = common.substr(typed.size());
  // The flag describes the last candidate read, so it is meaningful only when the count is 1.
  if (completion.count == 1 && soleIsDirectory) completion.insert += '/';
  completion.shown.assign(shown.begin(), shown.end());
  return completion;
}

}  // namespace console
