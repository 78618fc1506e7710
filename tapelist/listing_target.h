// A listing never replaces a tape image. A listing is text and never holds a zero byte, while
// every tape image with a record does (the delimiter, the high byte of a small count's address
// or word, the leader and trailer): a user who meant --check and typed "tapelist a.abs b.abs"
// would lose b.abs otherwise.
#pragma once

#include <system_error>

#include "program/output.h"

namespace tapelist {

/// The failure of a listing whose target holds a tape image: "holds a tape image, not a
/// listing; not replaced".
std::error_code holdsTapeImageError();

/// holdsTapeImageError() when the existing regular file that `target` is to replace holds a zero
/// byte. The file is read through a descriptor of its own, read-only, which must be the very
/// file the target holds (else tapecore::targetChangedError()); a new file, standard output and
/// a target that is not a regular file are not looked at, and neither is one that may not be
/// read. A failed read is returned as it is.
std::error_code refuseTapeImageTarget(const program::OutputTarget& target);

}  // namespace tapelist
