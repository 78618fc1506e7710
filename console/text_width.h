// How the console takes text apart and how many terminal columns it takes, as the terminal
// shows it: characters are UTF-8 and widths those of the console's own table (width_table.h,
// made from the Unicode Character Database), whatever the locale says and whether or not the
// system has the locale files.
//
// A control character is one that a terminal may act on instead of showing: C0 (0x00..0x1F),
// DEL, and C1 (U+0080..U+009F), whether UTF-8 encoded or as a lone byte 0x80..0x9F that is part
// of no valid character, which a terminal that honours 8-bit controls reads the same way.
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

/// Bytes of the UTF-8 character that `lead` begins: 1 for ASCII, 2 to 4 for a lead byte, 0 for
/// a byte that begins none (a continuation byte, or a lead byte that no valid character has).
int utf8Length(unsigned char lead);

/// `byte` may stand at `index` (1 to 3) in a character begun by `lead`: a continuation byte,
/// within the narrower range after the lead bytes whose characters would be overlong, a
/// surrogate or beyond U+10FFFF.
bool continuesCharacter(unsigned char lead, std::size_t index, unsigned char byte);

/// Bytes of the UTF-8 character that begins at `at`; 1 for a byte that begins none.
std::size_t characterLength(std::string_view text, std::size_t at);

/// Where the character that ends at `at` begins (`at` > 0).
std::size_t characterStart(std::string_view text, std::size_t at);

/// Bytes of `text` before a character cut off at its end; all of them when none is.
std::size_t wholeCharactersLength(std::string_view text);

/// `character` (one character, as characterLength cuts it) is a control character.
bool isControl(std::string_view character);

/// `text` holds a control character somewhere.
bool holdsControl(std::string_view text);

/// Columns taken by the one character `character`: 0 for a combining mark or another character
/// that joins its neighbours, 2 for a wide (East Asian, most emoji) character, 1 for a byte
/// that is no valid UTF-8 (shown as a replacement mark), for an unassigned code point and for
/// every other character; -1 for a control character.
int characterWidth(std::string_view character);

/// Columns taken by `text`; a control character takes none.
std::size_t displayWidth(std::string_view text);

}  // namespace console
