/*
 * Builds JSON text in memory and hands it to an output file on request. One flag in the writer
 * says whether the next value needs a comma: beginning a value reads and sets it, while opening a
 * container, writing a key or ending a line clears it. A count of open objects ends the line when
 * the outermost one closes. Strings may hold any bytes, and those that are not valid UTF-8 become
 * private-use characters, so that different inputs stay different. Callers must pair each begin
 * with its end and follow each key with one value.
 */
#include "program/json.h"

#include <array>
#include <cstring>

#include "tapecore/octal.h"

namespace program {
namespace {

// The length of the valid UTF-8 sequence at the start of `bytes`, or 0 when none begins there:
// no overlong form, no surrogate, nothing above U+10FFFF.
std::size_t utf8Length(std::string_view bytes) {
  // Plain char may be signed, and bytes from 0x80 up would then compare as negative. The caller
  // must pass at least one byte.
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  if (lead < 0x80) return 1;
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  // The length is tested before the second byte is read, so a sequence cut off by the end of the
  // text, such as E2 82, gives 0.
  if (length == 0 || bytes.size() < length) return 0;
  unsigned char low = 0x80, high = 0xBF;  // the second byte's bounds
  // These four leads narrow the second byte: ED A0 80 would be the surrogate U+D800, so after ED
  // nothing above 9F passes.
  if (lead == 0xE0) low = 0xA0;
  if (lead == 0xED) high = 0x9F;
  if (lead == 0xF0) low = 0x90;
  if (lead == 0xF4) high = 0x8F;
  if (at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  return length;
}

// A byte that stands for itself no longer: U+F700 plus the byte, in UTF-8.
void putByteAsCharacter(std::string& text, unsigned char byte) {
  // Byte FF becomes U+F7FF, written EF 9F BF.
  unsigned code = 0xF700 + byte;
  text += static_cast<char>(0xE0 | code >> 12);
  text += static_cast<char>(0x80 | (code >> 6 & 0x3F));
  text += static_cast<char>(0x80 | (code & 0x3F));
}

void putEscape(std::string& text, unsigned code) {
  static constexpr char kHex[] = "0123456789abcdef";
  switch (code) {
    case '"':
      text += "\\\"";
      return;
    case '\\':
      text += "\\\\";
      return;
    case '\n':
      text += "\\n";
      return;
    case '\t':
      text += "\\t";
      return;
    case '\r':
      text += "\\r";
      return;
    default:
      text += "\\u00";
      text += kHex[code >> 4];
      text += kHex[code & 15];
  }
}

// Whether the character of the valid sequence `sequence` is written escaped: quotation mark,
// backslash, C0, DEL and C1.
bool needsEscape(std::string_view sequence) {
  auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == '"' || lead == '\\' || lead == 0x7F;
  return sequence.size() == 2 && lead == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

// The characters U+F780 to U+F7FF, which stand for single bytes: EF 9E 80 to EF 9F BF.
bool standsForAByte(std::string_view sequence) {
  return sequence.size() == 3 && static_cast<unsigned char>(sequence[0]) == 0xEF &&
         (static_cast<unsigned char>(sequence[1]) & 0xFE) == 0x9E;
}

void putCharacter(std::string& text, std::string_view sequence) {
  if (needsEscape(sequence)) {
    unsigned code = static_cast<unsigned char>(sequence.back());
    putEscape(text, sequence.size() == 1 ? code : (code & 0x3F) | 0x80);
  } else if (standsForAByte(sequence)) {
    // A real U+F780 in the input must not look like a lone byte 80, so its bytes EF 9E 80 are
    // written as U+F7EF, U+F79E and U+F780.
    for (char byte : sequence)
      putByteAsCharacter(text, static_cast<unsigned char>(byte));
  } else {
    text += sequence;
  }
}

void put(JsonWriter& json, std::string_view text) {
  json.text += text;
}

// What stands before a value: a comma after an earlier one.
void beginValue(JsonWriter& json) {
  if (json.afterValue) json.text.push_back(',');
  json.afterValue = true;
}

}  // namespace

void writeOut(JsonWriter& json, tapecore::OutputFile& out) {
  out.write(json.text.data(), json.text.size());
  // Only the text is dropped. Depth and comma state stay, so this may be called in the middle of
  // an object.
  json.text.clear();
}

std::string jsonString(std::string_view bytes) {
  std::string text = "\"";
  text.reserve(bytes.size() + 2);
  while (!bytes.empty()) {
    std::size_t length = utf8Length(bytes);
    if (length == 0) {
      putByteAsCharacter(text, static_cast<unsigned char>(bytes[0]));
      // One byte is passed over, not the length its lead promised, so C3 41 gives U+F7C3 and then
      // a plain A.
      length = 1;
    } else {
      putCharacter(text, bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return text + '"';
}

void beginObject(JsonWriter& json) {
  beginValue(json);
  json.text.push_back('{');
  json.afterValue = false;
  ++json.depth;
}

void endObject(JsonWriter& json) {
  json.text.push_back('}');
  json.afterValue = true;
  // Arrays do not count: in {"a":[{}]} the depth goes 1, 2, 1, 0, and only the last brace ends the
  // line.
  if (--json.depth == 0) endLine(json);
}

void endLine(JsonWriter& json) {
  json.text.push_back('\n');
  json.afterValue = false;
}

void beginArray(JsonWriter& json) {
  beginValue(json);
  json.text.push_back('[');
  json.afterValue = false;
}

void endArray(JsonWriter& json) {
  json.text.push_back(']');
  json.afterValue = true;
}

void key(JsonWriter& json, std::string_view name) {
  beginValue(json);
  json.text.push_back('"');
  // The name is written without escaping, so it must hold no quotation mark, backslash or control
  // character.
  put(json, name);
  put(json, "\":");
  json.afterValue = false;
}

void number(JsonWriter& json, std::uint64_t value) {
  beginValue(json);
  // The largest 64-bit value, 18446744073709551615, has exactly 20 digits.
  char digits[20];
  std::size_t n = 0;
  do {
    // Digits fill the buffer from its end: 407 puts 7, 0 and 4 at places 19, 18 and 17. The loop
    // runs at least once, so zero gives "0".
    digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  json.text.append(digits + sizeof digits - n, n);
}

void string(JsonWriter& json, std::string_view bytes) {
  beginValue(json);
  put(json, jsonString(bytes));
}

void boolean(JsonWriter& json, bool value) {
  beginValue(json);
  put(json, value ? "true" : "false");
}

void null(JsonWriter& json) {
  beginValue(json);
  put(json, "null");
}

void numberField(JsonWriter& json, std::string_view name, std::uint64_t value) {
  key(json, name);
  number(json, value);
}

void octalField(JsonWriter& json, std::string_view name, std::uint16_t value) {
  numberField(json, name, value);
  // The second member is put together by hand because key() would close the quotation mark before
  // the suffix. For "at" and 65535 the two are "at":65535,"atOctal":"177777".
  beginValue(json);
  json.text.push_back('"');
  put(json, name);
  put(json, "Octal\":\"");
  std::uint8_t digits[6];
  tapecore::putOctal6(digits, value);
  json.text.append(reinterpret_cast<const char*>(digits), sizeof digits);
  json.text.push_back('"');
}

void stringField(JsonWriter& json, std::string_view name, std::string_view bytes) {
  key(json, name);
  string(json, bytes);
}

}  // namespace program
