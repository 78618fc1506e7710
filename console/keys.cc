#include "console/keys.h"

#include <algorithm>

namespace console {
namespace {

constexpr int kEscape = 0x1B;
constexpr int kDeleteByte = 0x7F;
// No key has a parameter this large; a larger number is held here, where it means nothing.
constexpr int kParameterLimit = 10000;

int ctrl(char letter) {
  return letter & 0x1F;
}

KeyKind controlKey(int byte) {
  if (byte == '\r' || byte == '\n') return KeyKind::enter;
  if (byte == ctrl('H') || byte == kDeleteByte) return KeyKind::backspace;
  if (byte == ctrl('A')) return KeyKind::home;
  if (byte == ctrl('E')) return KeyKind::end;
  if (byte == ctrl('B')) return KeyKind::left;
  if (byte == ctrl('F')) return KeyKind::right;
  if (byte == ctrl('U')) return KeyKind::clearLine;
  if (byte == ctrl('K')) return KeyKind::killToEnd;
  if (byte == ctrl('D')) return KeyKind::endOfFile;
  if (byte == ctrl('C')) return KeyKind::interrupt;
  return KeyKind::ignored;
}

KeyKind finalKey(int final, int parameter) {
  switch (final) {
    case 'C':
      return KeyKind::right;
    case 'D':
      return KeyKind::left;
    case 'H':
      return KeyKind::home;
    case 'F':
      return KeyKind::end;
    case '~':
      if (parameter == 1 || parameter == 7) return KeyKind::home;
      if (parameter == 4 || parameter == 8) return KeyKind::end;
      if (parameter == 3) return KeyKind::deleteForward;
      return KeyKind::ignored;
    default:
      return KeyKind::ignored;
  }
}

// ESC [ has been read: parameter and intermediate bytes run up to a final byte 0x40..0x7E.
Key controlSequence(const std::function<int()>& next) {
  int parameter = 0;
  for (;;) {
    int byte = next();
    if (byte < 0) return {KeyKind::closed, {}};
    if (byte >= '0' && byte <= '9')
      parameter = std::min(parameter * 10 + (byte - '0'), kParameterLimit);
    else if (byte >= 0x40 && byte <= 0x7E)
      return {finalKey(byte, parameter), {}};
    else if (byte < 0x20)
      return {controlKey(byte), {}};  // a broken sequence ends at a control
  }
}

// An escape: a sequence, or Alt with a key (both ignored). A control byte after a lone Escape is
// a key of its own, so that Escape followed by Enter still ends the line.
Key escape(const std::function<int()>& next, const std::function<bool()>& soon) {
  if (!soon()) return {KeyKind::ignored, {}};
  int byte = next();
  if (byte < 0) return {KeyKind::closed, {}};
  if (byte == '[') return controlSequence(next);
  if (byte == 'O') {
    int final = next();
    return {final < 0 ? KeyKind::closed : finalKey(final, 0), {}};
  }
  if (byte < 0x20 && byte != kEscape) return {controlKey(byte), {}};
  return {KeyKind::ignored, {}};
}

// Length of a UTF-8 character from its lead byte; a stray continuation byte stands alone.
int utf8Length(int lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

Key decodeKey(const std::function<int()>& next, const std::function<bool()>& soon) {
  int byte = next();
  if (byte < 0) return {KeyKind::closed, {}};
  if (byte == kEscape) return escape(next, soon);
  if (byte < 0x20 || byte == kDeleteByte) return {controlKey(byte), {}};
  Key key{KeyKind::text, std::string(1, static_cast<char>(byte))};
  for (int i = 1; i < utf8Length(byte); ++i) {
    int more = next();
    if (more < 0) return {KeyKind::closed, {}};
    key.text.push_back(static_cast<char>(more));
  }
  return key;
}

}  // namespace console
