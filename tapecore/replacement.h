// How an output file reaches its name without risk to what the name held before, whoever else
// acts on the same names meanwhile. The rule: every file is reached through a descriptor that
// the replacement opened and checked once; a name is looked at again only to check that it
// still names what is held, and a mismatch is a failure, never a weaker path.
//
// - The new bytes go into a file that no other process can name: an unnamed file (O_TMPFILE)
//   in the target's directory, else in $TMPDIR or /tmp. Only where the file system has no
//   unnamed files is a named temporary made (O_EXCL, O_NOFOLLOW, mode 0600), and it is never
//   opened again by its name.
// - An existing regular target is opened once, at begin (O_NOFOLLOW, never O_TRUNC), locked and
//   held: a second run into the same file waits there for the first. A name whose file changes
//   between being resolved and being opened is resolved again, a bounded number of times.
// - At finish, with the ending signals held, the target's identity (owner, group, mode, links,
//   ACL, extended attributes) is read afresh from the held descriptor and its name checked to
//   still name it. Then the new file takes that whole identity and is renamed over the target,
//   or, where it cannot be the same file (other links, another directory, an identity it cannot
//   take, a directory that refuses the rename), the output is copied into the held target from
//   the new file's descriptor, with the space reserved first and cut to length.
// - The result is what a write in place (`cat > file`) would leave: the same inode where the
//   file has other links; set-user-ID and set-group-ID bits dropped as the kernel drops them on
//   a write by a process without CAP_FSETID; a new file made as a shell redirection makes it.
// - What is no regular file (a device, a FIFO, a terminal) is written in place as it goes.
//
// After a failure, a signal or SIGKILL the target holds its earlier bytes or the whole new
// output, and no name of the new file is left, except after SIGKILL where a named temporary was
// under way or in the instant between naming the new file and renaming it over the target. The one
// exception is a copy into the target that fails after its space was reserved (a device error).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <system_error>

#include "tapecore/file_identity.h"

namespace tapecore {

struct ReplacementState;

/// One output on its way to its name. No call throws: a failed allocation is the failure
/// std::errc::not_enough_memory, with everything left as after any other failure. Not copyable: it
/// stands for files of its own (the temporary, the target held open), which one owner removes or
/// closes. A program may have as many replacements under way at once as it has descriptors for:
/// each holds two for a new file (its directory and the new file), three for an existing one (and
/// the target), and four when the new file has to go to another directory.
class Replacement {
 public:
  Replacement();
  ~Replacement();  ///< abandons an unfinished replacement
  Replacement(const Replacement&) = delete;
  Replacement& operator=(const Replacement&) = delete;

  /// Opens a descriptor for writing the output `name`, into `fd`; an unfinished earlier output of
  /// this replacement is abandoned first. A regular file, or a name not yet taken, is written to
  /// a new file; a symbolic link is followed and stays a link. An existing regular file is held
  /// and locked, waiting for another run that holds it. Anything else is opened in place.
  /// Refuses, leaving everything as it was, an empty name, a name holding a NUL byte, an
  /// existing target that may not be written, a new file that its directory refuses, a target
  /// that is one of `refused` or that another replacement of this process holds
  /// (sameFileError), and a name that keeps changing while it is opened (targetChangedError).
  std::error_code begin(const std::string& name, std::initializer_list<FileIdentity> refused,
                        int& fd);

  /// Puts the output written on `fd` (the descriptor begin gave; closed here, whatever happens)
  /// in place of the target. A name that no longer names the target held since begin (or, for
  /// a new file, names something now) fails with targetChangedError, and nothing is written,
  /// cut or copied anywhere. On failure the target keeps its earlier content, except when the
  /// copy into it fails after the space was reserved (a device error): the failure says so
  /// only by its cause. No name of the new file is left either way.
  std::error_code finish(int fd);

  /// Removes the temporary file, if any, and lets go of the target, which keeps its earlier
  /// content. The caller closes the descriptor begin gave.
  void abandon();

  /// True while the output goes to a new file rather than straight to its target.
  bool writesElsewhere() const;
  /// The target as found by begin; unknown for a new file.
  FileIdentity targetIdentity() const;
  /// The directory whose refusal made the last begin or finish fail ("." for the current
  /// one); empty when the failure was the file's own.
  const std::string& refusingDirectory() const;

 private:
  std::unique_ptr<ReplacementState> state_;
};

/// The failure of an output whose target was changed by another program during the run: "changed
/// by another program during the run; not replaced".
std::error_code targetChangedError();

/// Removes every named temporary whose replacement has not finished. Safe to call from a signal
/// handler, which is what it is for: a program that writes outputs calls it from the handlers
/// of the signals that end it, then ends. Only a file system without unnamed files ever has such
/// a temporary; elsewhere it has nothing to do.
void removeUnfinishedOutputs();

}  // namespace tapecore
