// JSON Lines for scripts: one object per line, put together in a string that is handed to an
// output as often as the caller likes, so that it stays short.
//
// Strings are the bytes a program holds (file names above all), which need not be UTF-8. Valid
// UTF-8 is written as it stands, with '"', '\' and the control characters (C0, DEL and C1)
// escaped. A byte that is not part of valid UTF-8 is written as the character U+F700 plus the
// byte (U+F780 to U+F7FF); so that a string read back stays the bytes it came from, a character
// of that range that the bytes themselves hold is written a byte at a time the same way.
// Every string is then valid UTF-8 and two different byte strings never give the same text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "tapecore/buffered_file.h"

namespace program {

/// JSON being put together, and whether the next value needs a comma before it. The text is
/// handed on to an output by writeOut, as often as the caller likes, so that it stays short.
struct JsonWriter {
  std::string text;
  bool afterValue = false;
  int depth = 0;  ///< objects open; the outermost one's end ends the line
};

/// Writes the text so far to `out` and forgets it.
void writeOut(JsonWriter& json, tapecore::OutputFile& out);

/// `bytes` as a JSON string, quotation marks included, by the rule above.
std::string jsonString(std::string_view bytes);

void beginObject(JsonWriter& json);
/// Ends an object; the outermost one ends its line too.
void endObject(JsonWriter& json);
void endLine(JsonWriter& json);
void beginArray(JsonWriter& json);
void endArray(JsonWriter& json);
/// The name of the next member of an object.
void key(JsonWriter& json, std::string_view name);
void number(JsonWriter& json, std::uint64_t value);
void string(JsonWriter& json, std::string_view bytes);
void boolean(JsonWriter& json, bool value);
void null(JsonWriter& json);

/// A member holding a number, and one holding a 16-bit value as a number and beside it, under
/// the name with "Octal" after it, as the six octal digits the text output shows.
void numberField(JsonWriter& json, std::string_view name, std::uint64_t value);
void octalField(JsonWriter& json, std::string_view name, std::uint16_t value);
void stringField(JsonWriter& json, std::string_view name, std::string_view bytes);

/// The version of the objects' layout, in every object as "format": fields may be added to a
/// version, none is taken away or changes its meaning.
inline constexpr int kJsonFormat = 1;

}  // namespace program
