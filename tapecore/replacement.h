// How an output file reaches its name without risk to what the name held before: it is written
// beside its target under a temporary name and renamed over the target only once it is complete,
// as careful editors do. Until then the target keeps its earlier content (or does not appear),
// whatever happens to the program. A file with more than one link keeps its identity, so that
// every name sees the new content: the complete output is copied into it at the end instead.
// What is no file at all (a device, a FIFO) is written in place as it goes.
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
  bool copyBack = false;        ///< the target has other links: copied into, not renamed over
  int slot = -1;                ///< where removeUnfinishedOutputs finds the temporary's name
};

/// Opens a descriptor for writing the output `name`, into `fd`. A regular file, or a name not yet
/// taken, is written as a new temporary file with the target's permission bits (0666 less the
/// umask for a new target). Anything else is opened in place and, if it is a regular file (one
/// that no path names any more), cut. Refuses, leaving everything as it was, an empty name, a name
/// holding a NUL byte, an existing target that may not be written, and a target that is one of
/// `refused` (sameFileError).
std::error_code beginReplacement(const std::string& name,
                                 std::initializer_list<FileIdentity> refused,
                                 Replacement& replacement, int& fd);

/// Renames the temporary file over the target, or copies it into a target with other links, once
/// its descriptor is closed; then no temporary file is left. A failed rename leaves the target
/// as it was; a copy that fails half-way leaves it cut short, which the failure reports.
std::error_code finishReplacement(Replacement& replacement);

/// Removes the temporary file, if any; the target keeps its earlier content.
void abandonReplacement(Replacement& replacement);

/// Removes every temporary file whose replacement has not finished. Safe to call from a signal
/// handler, which is what it is for.
void removeUnfinishedOutputs();

}  // namespace tapecore
