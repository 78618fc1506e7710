#include "tapelist/reply.h"

#include <gtest/gtest.h>

namespace {

using tapelist::parseReply;

TEST(ParseReply, TakesTheName) {
  const std::pair<std::string, std::string> cases[] = {
      {"tape.abs", "tape.abs"},
      {"  \t tape.abs   ", "tape.abs"},  // blanks in front, spaces behind
      {"my tape.abs", "my tape.abs"},    // blanks inside stay
      {"tape.abs\t", "tape.abs\t"},      // a trailing tab is part of the name
      {"\"  a, b  \"", "  a, b  "},      // quoted: exactly, commas and blanks included
      {"  \"x.abs\"  \t", "x.abs"},
      {"\"no closing quote, ok ", "no closing quote, ok "},
      {"ab\"cd", "ab\"cd"},      // a quotation mark inside an unquoted name
      {"Tape.ABS", "Tape.ABS"},  // letters are not changed
      {"", ""},
      {"    ", ""},
      {"\"\"", ""},
  };
  for (const auto& [line, name] : cases) {
    auto parsed = parseReply(line);
    ASSERT_TRUE(parsed.has_value()) << line;
    EXPECT_EQ(*parsed, name) << line;
  }
}

TEST(ParseReply, RejectsWhatFollowsTheName) {
  for (const char* line : {"a,b", "a,", "a ,b", ",", "\"a\"b", "\"a\",", "\"a\" b", " , "}) {
    EXPECT_FALSE(parseReply(line).has_value()) << line;
  }
}

}  // namespace
