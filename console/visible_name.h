// Names as a line on the terminal may show them.
#pragma once

#include <string>
#include <string_view>

namespace console {

/// `name` as a line may show it: control characters in caret notation (^A, ^[, ^?, and M-^[ for
/// the C1 control U+009B, encoded or a lone byte), so that no byte of a name can move a
/// terminal's cursor or change its colours; an empty name as ''.
std::string visibleName(std::string_view name);

}  // namespace console
