// How tapelist takes a file name from a reply line.
//
// Leading blanks (spaces, tabs, line feeds) are skipped. A name that starts with a quotation mark
// runs to the next one, or to the end of the line, taken exactly. Any other name runs to the
// first comma or the end of the line, without its trailing spaces. After the name only blanks may
// follow; anything else, a comma included, rejects the reply.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tapelist {

/// The name in `line`, or nothing when the reply is rejected. An empty name is a valid result.
std::optional<std::string> parseReply(std::string_view line);

}  // namespace tapelist
