// A process that sees a file system without unnamed files: every open with O_TMPFILE fails with
// EOPNOTSUPP, as it does on file systems that have none, so that the named temporaries an
// output falls back to there can be tested on any machine.
#pragma once

namespace testing_support {

/// Refuses O_TMPFILE to this process and to every program it runs from now on. True when the
/// filter is in place; it cannot be taken back.
bool refuseUnnamedFiles();

/// Why refuseUnnamedFiles cannot work in this build of the tests, or null when it can: under
/// qemu-user, which refuses seccomp filters to the programs it runs.
inline const char* whyUnnamedFilesCannotBeRefused() {
#ifdef TAPE_EMULATED
  return "qemu-user refuses seccomp filters, which take unnamed files away, to what it runs";
#else
  return nullptr;
#endif
}

}  // namespace testing_support
