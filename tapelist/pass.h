// One pass of tapelist over a tape image: open the tape image and the listing, scan, close.
#pragma once

#include <string>
#include <system_error>

#include "console/console.h"
#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"

namespace tapelist {

/// How a pass shows what it finds.
enum class PassMode {
  dialogue,  ///< on the console: "Working...", the messages, the screen cleared at the trailer
  listing,   ///< on standard error, each line naming the tape image; no screen clearing
  check,     ///< as listing, and the listing itself is thrown away
};

struct ListState {
  console::Console console;
  tapecore::TapeByteReader tape;
  tapecore::OutputFile listing;
  PassMode mode = PassMode::dialogue;
  std::string tapeName;        ///< the tape image of the pass now running
  bool showedMessage = false;  ///< the scan showed a checksum error or an unexpected end
  bool dataNotRead = false;    ///< the tape image holds data after its trailer, which is not read
};

/// A failed file operation of a pass and the name of the file it failed on.
struct PassFailure {
  std::error_code error;
  std::string file;
  explicit operator bool() const { return static_cast<bool>(error); }
};

/// Names the failed file and the cause on standard error, as "tapelist: FILE: CAUSE".
void reportFailure(const PassFailure& failure);

/// Opens both files, scans and closes both; a check opens no listing. The listing is refused when
/// it is the tape image itself, whatever its name. Data after the trailer of a regular file is
/// told on standard error, as "tapelist: FILE: data after the trailer at byte N is not read". In
/// the dialogue the screen is cleared at the trailer only when the scan showed no message, so that
/// what it showed stays to be read.
PassFailure listTape(ListState& state, const std::string& tapeName, const std::string& listingName);

/// Closes what a failed pass left open. Returns only a failure that closing itself meets: a
/// listing whose writing already failed has lost those lines and closes quietly.
std::error_code closeAfterFailure(ListState& state);

}  // namespace tapelist
