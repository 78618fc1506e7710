// The JSON writer's strings read back by a real parser (jq) as the bytes they came from, by the
// documented rule, and its objects and arrays taken as they were meant.
#include "program/json.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/jq.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::haveJq;
using testing_support::jq;
using testing_support::TempDir;

// Each string as one JSON document on a line, read back by jq as its characters' code points,
// one line of numbers for each.
std::vector<std::vector<unsigned>> parsedBack(const std::vector<std::string>& strings) {
  std::string input;
  for (const std::string& s : strings)
    input += program::jsonString(s) + "\n";
  auto result = jq("-r", "explode | map(tostring) | join(\" \")", input);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::vector<unsigned>> parsed;
  std::istringstream lines(result.out);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream numbers(line);
    parsed.emplace_back();
    for (unsigned c; numbers >> c;)
      parsed.back().push_back(c);
  }
  return parsed;
}

TEST(JsonString, EveryStringReadsBackAsItsBytes) {
  if (!haveJq()) GTEST_SKIP() << "jq is not installed";
  std::vector<std::string> strings = {
      "",
      "plain.abs",
      "quote\" back\\slash /",
      std::string("nul\0tab\tline\nreturn\rbell\x07"
                  "esc\x1b"
                  "del\x7f",
                  28),
      "C1 \xc2\x80 \xc2\x9f, not C1 \xc2\xa0",
      "\xff\xfe lone bytes \x80 \xbf",
      "overlong \xc0\xaf \xe0\x80\xaf, surrogate \xed\xa0\x80, too high \xf4\x90\x80\x80",
      "cut \xe2\x82 and \xf0\x9f\x98",
      "valid \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xed\x9f\xbf",
      // Characters of the range that stands for bytes, and their neighbours.
      "\xef\x9e\x80 \xef\x9f\xbf \xef\x9d\xbf \xef\xa0\x80",
      // The same byte as itself and as the character standing for it.
      "\xff",
      "\xef\x9f\xbf",
  };
  std::mt19937 random(5);
  for (int i = 0; i < 300; ++i) {
    std::string s(random() % 12, '\0');
    for (char& c : s)  // often near the edges of UTF-8's ranges
      c = static_cast<char>(random() % 3 == 0 ? 0xE0 + random() % 0x20 : random() % 256);
    strings.push_back(s);
  }
  std::vector<std::vector<unsigned>> parsed = parsedBack(strings);
  ASSERT_EQ(parsed.size(), strings.size());
  std::set<std::string> texts;
  for (std::size_t i = 0; i < strings.size(); ++i) {
    EXPECT_EQ(testing_support::bytesOfCharacters(parsed[i]), strings[i])
        << program::jsonString(strings[i]);
    texts.insert(program::jsonString(strings[i]));
  }
  EXPECT_EQ(texts.size(), std::set<std::string>(strings.begin(), strings.end()).size());
}

TEST(JsonString, WritesTextAsItStandsAndEscapesControls) {
  const std::pair<std::string, std::string> cases[] = {
      {"t.abs", "\"t.abs\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {std::string("\0\x1f\x7f\n", 4), "\"\\u0000\\u001f\\u007f\\n\""},
      {"\xc2\x85\xc3\xa9", "\"\\u0085\xc3\xa9\""},
      {"\xff", "\"\xef\x9f\xbf\""},
      {"\xef\x9f\xbf", "\"\xef\x9f\xaf\xef\x9e\x9f\xef\x9e\xbf\""},
  };
  for (const auto& [bytes, text] : cases)
    EXPECT_EQ(program::jsonString(bytes), text);
}

TEST(JsonWriter, ObjectsArraysAndOctalFieldsParse) {
  if (!haveJq()) GTEST_SKIP() << "jq is not installed";
  TempDir dir;
  tapecore::OutputFile out;
  ASSERT_FALSE(out.open(dir / "out.json"));
  program::JsonWriter json;
  for (int line = 0; line < 2; ++line) {
    beginObject(json);
    numberField(json, "format", 1);
    octalField(json, "address", 0177777);
    key(json, "list");
    beginArray(json);
    beginArray(json);
    number(json, 4294967296123u);
    number(json, 0);
    endArray(json);
    beginObject(json);
    stringField(json, "s", "x\xff");
    key(json, "n");
    null(json);
    endObject(json);
    boolean(json, line == 1);
    endArray(json);
    key(json, "empty");
    beginArray(json);
    endArray(json);
    endObject(json);
    writeOut(json, out);
  }
  ASSERT_FALSE(out.close());
  std::string written = dir.read("out.json");
  auto result = jq("-c", "[.address, .addressOctal, .list, .empty]", written);
  EXPECT_EQ(result.out,
            "[65535,\"177777\",[[4294967296123,0],{\"s\":\"x\xef\x9f\xbf\",\"n\":null},"
            "false],[]]\n"
            "[65535,\"177777\",[[4294967296123,0],{\"s\":\"x\xef\x9f\xbf\",\"n\":null},"
            "true],[]]\n");
  EXPECT_EQ(written.substr(0, written.find('\n') + 1),
            "{\"format\":1,\"address\":65535,\"addressOctal\":\"177777\",\"list\":[["
            "4294967296123,0],{\"s\":\"x\xef\x9f\xbf\",\"n\":null},false],\"empty\":[]}\n");
}

}  // namespace
