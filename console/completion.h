// File name completion for the name prompts: the names in a directory that begin with what has
// been typed of the last component of a path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

/// The most candidates listed at once; the rest are counted.
inline constexpr std::size_t kShownCandidates = 100;

struct Completion {
  std::string insert{};              ///< what every candidate adds to the path typed so far
  std::vector<std::string> shown{};  ///< candidates in order, a directory with '/' after it
  std::size_t count = 0;             ///< how many candidates there are, shown or not
};

/// The candidates for `path`: the entries of its directory (the current one when it has no '/')
/// whose names begin with its last component. A sole candidate that is a directory adds its '/'.
/// Names that begin with a dot are candidates only when the component does; names with control
/// characters, which no key can type, never are. An unreadable directory has none.
Completion completePath(std::string_view path);

}  // namespace console
