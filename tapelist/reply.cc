/*
 * Moves one index past leading blanks and the name, then accepts the name only if the index can
 * reach the line's end over blanks alone.
 */
#include "tapelist/reply.h"

namespace tapelist {
namespace {

constexpr std::string_view kBlanks = " \t\n";

std::size_t skipBlanks(std::string_view line, std::size_t at) {
  std::size_t next = line.find_first_not_of(kBlanks, at);
  return next == std::string_view::npos ? line.size() : next;
}

}  // namespace

std::optional<std::string> parseReply(std::string_view line) {
  std::size_t at = skipBlanks(line, 0);
  std::string name;
  if (at < line.size() && line[at] == '"') {
    std::size_t close = line.find('"', at + 1);
    std::size_t end = close == std::string_view::npos ? line.size() : close;
    name = line.substr(at + 1, end - at - 1);
    // Past the closing quote, so `"A,B" x` leaves ` x` to be rejected below.
    at = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    std::size_t comma = line.find(',', at);
    std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    name = line.substr(at, end - at);
    // With no character but spaces, npos + 1 wraps to 0 and the whole name is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    at = end;
  }
  if (skipBlanks(line, at) != line.size()) return std::nullopt;
  return name;
}

}  // namespace tapelist
