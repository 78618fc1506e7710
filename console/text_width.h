// How the console takes text apart and how many terminal columns it takes, as the terminal
// shows it: characters are UTF-8, whatever the locale says, and widths come from the C library's
// wcwidth under the user's locale, or under C.UTF-8 when the user's locale does not use UTF-8.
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

/// Columns taken by the one character `character`: 0 for a combining mark, 2 for a wide (East
/// Asian, most emoji) character, 1 for a byte that is no valid UTF-8 (shown as a replacement
/// mark) and for a character the C library does not know; -1 for a control character.
int characterWidth(std::string_view character);

/// Columns taken by `text`; a control character takes none.
std::size_t displayWidth(std::string_view text);

}  // namespace console
