#include "console/keys.h"

#include <algorithm>
#include <string_view>

#include "console/text_width.h"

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
  if (byte == ctrl('W')) return KeyKind::deleteWord;
  if (byte == '\t') return KeyKind::complete;
  if (byte == ctrl('P')) return KeyKind::previous;
  if (byte == ctrl('N')) return KeyKind::next;
  if (byte == ctrl('D')) return KeyKind::endOfFile;
  if (byte == ctrl('C')) return KeyKind::interrupt;
  return KeyKind::ignored;
}

KeyKind finalKey(int final, int parameter) {
  switch (final) {
    case 'A':
      return KeyKind::previous;
    case 'B':
      return KeyKind::next;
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
Key escape(const KeyInput& input) {
  if (!input.soon()) return {KeyKind::ignored, {}};
  int byte = input.next();
  if (byte < 0) return {KeyKind::closed, {}};
  if (byte == '[') return controlSequence(input.next);
  if (byte == 'O') {
    int final = input.next();
    return {final < 0 ? KeyKind::closed : finalKey(final, 0), {}};
  }
  if (byte < 0x20 && byte != kEscape) return {controlKey(byte), {}};
  return {KeyKind::ignored, {}};
}

// A whole character from its lead byte. A byte that cannot continue it is left unread, so that
// a stray lead byte cannot swallow the Enter after it.
// A C1 control typed as a character is no text, as a C0 one is none.
Key character(const KeyInput& input, int lead) {
  auto leadByte = static_cast<unsigned char>(lead);
  int length = utf8Length(leadByte);
  if (length == 0) return {KeyKind::ignored, {}};
  Key key{KeyKind::text, std::string(1, static_cast<char>(lead))};
  for (int i = 1; i < length; ++i) {
    int more = input.peek();
    if (more < 0) return {KeyKind::closed, {}};
    if (!continuesCharacter(leadByte, static_cast<std::size_t>(i),
                            static_cast<unsigned char>(more)))
      return {KeyKind::ignored, {}};
    key.text.push_back(static_cast<char>(input.next()));
  }
  if (isControl(key.text)) return {KeyKind::ignored, {}};
  return key;
}

}  // namespace

Key decodeKey(const KeyInput& input) {
  int byte = input.next();
  if (byte < 0) return {KeyKind::closed, {}};
  if (byte == input.suspendByte) return {KeyKind::suspend, {}};
  if (byte == kEscape) return escape(input);
  char single = static_cast<char>(byte);
  if (isControl(std::string_view(&single, 1))) return {controlKey(byte), {}};
  return character(input, byte);
}

}  // namespace console
