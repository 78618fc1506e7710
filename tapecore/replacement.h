// How an output file reaches its name without risk to what the name held before: it is written
// beside its target under a temporary name and renamed over the target only once it is complete,
// as careful editors do. Until then the target keeps its earlier content (or does not appear),
// whatever happens to the program. What cannot be replaced that way (a device, a FIFO, a file
// with more than one link, whose other names would keep the old content) is written in place.
#pragma once

#include <initializer_list>
#include <string>
#include <system_error>

#include "tapecore/file_identity.h"

namespace tapecore {

struct Replacement {
  std::string target;           ///< the file the output becomes, symbolic links followed
  std::string temporary;        ///< written meanwhile, beside the target; empty when in place
  FileIdentity targetIdentity;  ///< the target as found when the output was opened
  int slot = -1;                ///< where removeUnfinishedOutputs finds the temporary's name
};

/// Opens a descriptor for writing the output `name`, into `fd`. A regular file with one link, or
/// a name not yet taken, is written as a new temporary file with the target's permission bits
/// (0666 less the umask for a new target). Anything else is opened in place and, if it is a
/// regular file, cut. Refuses, leaving everything as it was, an empty name, a name holding a NUL
/// byte, an existing target that may not be written, and a target that is one of `refused`
/// (sameFileError).
std::error_code beginReplacement(const std::string& name,
                                 std::initializer_list<FileIdentity> refused,
                                 Replacement& replacement, int& fd);

/// Renames the temporary file over the target, once its descriptor is closed. On a failure the
/// temporary file is removed and the target keeps its earlier content.
std::error_code finishReplacement(Replacement& replacement);

/// Removes the temporary file, if any; the target keeps its earlier content.
void abandonReplacement(Replacement& replacement);

/// Removes every temporary file whose replacement has not finished. Safe to call from a signal
/// handler, which is what it is for.
void removeUnfinishedOutputs();

}  // namespace tapecore
