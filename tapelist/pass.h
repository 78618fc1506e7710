// One pass of tapelist over a tape image: open the tape image and the listing, scan, close.
#pragma once

#include <string>
#include <system_error>

#include "console/console.h"
#include "program/command_line.h"
#include "program/failure.h"
#include "program/json.h"
#include "program/output.h"
#include "tapecore/buffered_file.h"
#include "tapecore/byte_reader.h"

namespace tapelist {

/// What tapelist says of itself: its name, its texts, what its failures say.
extern const program::Tool kTool;

/// How a pass shows what it finds.
enum class PassMode {
  dialogue,  ///< on the console: "Working...", the messages, the screen cleared at the trailer
  listing,   ///< on standard error, each line naming the tape image; no screen clearing
  check,     ///< as listing, and the listing itself is thrown away
};

/// A check's report for scripts: a line of JSON for each tape image on standard output, its
/// findings written as the scan meets them.
struct CheckJson {
  tapecore::OutputFile out;
  program::JsonWriter writer;
};

struct ListState {
  console::Console console;
  tapecore::TapeByteReader tape;
  program::OutputTarget listing;  ///< its name is that of the pass now running
  PassMode mode = PassMode::dialogue;
  std::string tapeName;        ///< the tape image of the pass now running
  bool showedMessage = false;  ///< the scan showed a checksum error or an unexpected end
  bool dataNotRead = false;    ///< the tape image holds data after its trailer, which is not read
  bool closingFailed = false;  ///< closing the files after a failure failed too
  CheckJson* json = nullptr;   ///< a check's JSON, when it is asked for
};

/// Opens both files, scans and closes both (a check opens no listing); returns the pass's status:
/// 0, or 2 when the scan showed a message or the tape image holds data after its trailer, which
/// is then named on standard error as "tapelist: FILE: data after the trailer at byte N is not
/// read"; 1 after a failure, which the pass's one error path has shown and after
/// which every file is closed. The listing is refused when it is the tape image itself,
/// whatever its name. In the dialogue the screen is cleared at the trailer only when the scan
/// showed no message, so that what it showed stays to be read.
int listTape(ListState& state, const std::string& tapeName, const std::string& listingName);

/// Closes what a failed pass left open. Returns only a failure that closing itself meets: a
/// listing whose writing already failed has lost those lines and closes quietly.
program::Failure closeAfterFailure(ListState& state);

}  // namespace tapelist
