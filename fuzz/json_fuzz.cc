// Any bytes as a JSON string (program/json.h): a quoted string of valid UTF-8 with no control
// character left raw, which a JSON reader decodes, by the documented rule for the characters
// U+F780 to U+F7FF, back into the very bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "program/json.h"

namespace {

// The code points of valid UTF-8, decoded apart from the writer's own reading; false for
// anything that is not valid UTF-8 (an overlong form, a surrogate, past U+10FFFF, a cut).
bool decodeUtf8(std::string_view text, std::u32string& out) {
  for (std::size_t i = 0; i < text.size();) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned lead = byte(i);
    std::size_t length = lead < 0x80         ? 1
                         : (lead >> 5) == 6  ? 2
                         : (lead >> 4) == 14 ? 3
                         : (lead >> 3) == 30 ? 4
                                             : 0;
    if (length == 0 || i + length > text.size()) return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((byte(i + k) & 0xC0) != 0x80) return false;
      code = code << 6 | (byte(i + k) & 0x3F);
    }
    constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
      return false;
    out += code;
    i += length;
  }
  return true;
}

void putUtf8(std::string& bytes, char32_t c) {
  auto put = [&](unsigned b) { bytes += static_cast<char>(b); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | c >> 6), put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | c >> 12), put(0x80 | (c >> 6 & 0x3F)), put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | c >> 18), put(0x80 | (c >> 12 & 0x3F)), put(0x80 | (c >> 6 & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

int hexDigit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// A JSON string's characters between its quotation marks, its escapes undone, as a reader
// takes them; then the bytes they stand for.
std::string bytesOf(const std::u32string& quoted) {
  std::string bytes;
  for (std::size_t i = 1; i + 1 < quoted.size(); ++i) {
    char32_t c = quoted[i];
    fuzzing::require(c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0), "a raw control");
    fuzzing::require(c != '"', "a quotation mark left raw");
    if (c == '\\') {
      fuzzing::require(i + 2 < quoted.size(), "an escape cut off");
      char32_t e = quoted[++i];
      if (e == 'u') {
        fuzzing::require(i + 5 < quoted.size(), "a \\u cut off");
        c = 0;
        for (int k = 0; k < 4; ++k) {
          int digit = hexDigit(quoted[++i]);
          fuzzing::require(digit >= 0, "a \\u that is not hexadecimal");
          c = c << 4 | static_cast<char32_t>(digit);
        }
        fuzzing::require(c < 0xD800 || c > 0xDFFF, "a surrogate escaped");
      } else {
        fuzzing::require(e == '"' || e == '\\' || e == 'n' || e == 't' || e == 'r', "an escape");
        c = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
      }
    }
    if (c >= 0xF780 && c <= 0xF7FF)
      bytes += static_cast<char>(c - 0xF700);
    else
      putUtf8(bytes, c);
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::string text = program::jsonString(bytes);
  std::u32string characters;
  fuzzing::require(decodeUtf8(text, characters), "not valid UTF-8");
  fuzzing::require(characters.size() >= 2 && characters.front() == '"' && characters.back() == '"',
                   "not quoted");
  fuzzing::require(bytesOf(characters) == bytes, "does not read back as its bytes");
  return 0;
}
