// A process that sees a file system without unnamed files: every open with O_TMPFILE fails with
// EOPNOTSUPP, as it does on file systems that have none, so that the named temporaries an
// output falls back to there can be tested on any machine.
#pragma once

namespace testing_support {

/// Refuses O_TMPFILE to this process and to every program it runs from now on. True when the
/// filter is in place; it cannot be taken back.
bool refuseUnnamedFiles();

}  // namespace testing_support
