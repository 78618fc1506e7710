// How many terminal columns text takes, as the terminal shows it: by the C library's wcwidth
// under the user's locale, or under C.UTF-8 when the user's locale does not use UTF-8 (the
// console reads every key as UTF-8, whatever the locale says).
#pragma once

#include <cstddef>
#include <string_view>

namespace console {

/// Bytes of the UTF-8 character that begins at `at`; 1 for a byte that begins none.
std::size_t characterLength(std::string_view text, std::size_t at);

/// Columns taken by the one character `character`: 0 for a combining mark, 2 for a wide (East
/// Asian, most emoji) character, 1 for a byte that is no valid UTF-8 (shown as a replacement
/// mark) and for a character the C library does not know; -1 for a control character.
int characterWidth(std::string_view character);

/// Columns taken by `text`; a control character takes none.
std::size_t displayWidth(std::string_view text);

}  // namespace console
