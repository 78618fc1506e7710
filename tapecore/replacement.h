// How an output file reaches its name without risk to what the name held before. The rule: the
// result is exactly the file that writing it in place would have left (`cat > file`): the same
// inode where the file has other links, the same owner, group, mode bits, ACL and extended
// attributes, and for a new file what the kernel gives a file created with mode 0666 under the
// umask and the directory's default ACL. Within that rule the target keeps its earlier bytes until
// the output is complete.
//
// The output is written to a temporary file. Once complete, it is renamed over the target when
// it can be given all of the target's identity, and otherwise copied into the target, which was
// opened at the start: under an exclusive lock, with the space reserved first (a full disk fails
// before any byte of the target changes) and with the ending signals held until the target holds
// the whole output and not a byte more. What is no regular file (a device, a FIFO) is written in
// place as it goes.
//
// Temporary files never outlive the run except after SIGKILL: removeUnfinishedOutputs, called
// from the handlers of the ending signals, removes them; they are made and removed relative to a
// descriptor of their directory, so a directory renamed during the run keeps none.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>

#include "tapecore/file_identity.h"

namespace tapecore {

struct ReplacementState;

/// One output on its way to its name. Not copyable: it stands for files of its own (the
/// temporary, the target held open), which one owner removes or closes. A program may have as
/// many replacements under way at once as it has descriptors for: each holds two for a new file
/// (its directory and the temporary), three for an existing one (and the target), and four when
/// the temporary file has to go to another directory.
class Replacement {
 public:
  Replacement();
  ~Replacement();  ///< abandons an unfinished replacement
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Opens a descriptor for writing the output `name`, into `fd`; an unfinished earlier output of
  /// this replacement is abandoned first. A regular file, or a name not yet taken, is written to
  /// a temporary file; a symbolic link is followed and stays a link. Anything else is opened in
  /// place and, if it is a regular file that no path names (a /proc link), cut. Refuses, leaving
  /// everything as it was, an empty name, a name holding a NUL byte, an existing target that may
  /// not be written, a new file that its directory refuses, and a target that is one of `refused`
  /// (sameFileError).
  std::error_code begin(const std::string& name, std::initializer_list<FileIdentity> refused,
                        int& fd);

  /// Puts the output written on `fd` (the descriptor begin gave; closed here, whatever happens)
  /// in place of the target. On failure the target keeps its earlier content, except when the
  /// copy into it fails after the space was reserved (a device error): the failure says so
  /// only by its cause. No temporary file is left either way.
  std::error_code finish(int fd);

  /// Removes the temporary file, if any, and lets go of the target, which keeps its earlier
  /// content. The caller closes the descriptor begin gave.
  void abandon();

  /// True while the output goes to a temporary file rather than straight to its target.
  bool writesElsewhere() const;
  /// The target as found by begin; unknown for a new file.
  FileIdentity targetIdentity() const;
  /// The directory whose refusal made the last begin or finish fail ("." for the current
  /// one); empty when the failure was the file's own.
  const std::string& refusingDirectory() const;

 private:
  std::unique_ptr<ReplacementState> state_;
};

/// Removes every temporary file whose replacement has not finished. Safe to call from a signal
/// handler, which is what it is for.
void removeUnfinishedOutputs();

}  // namespace tapecore
