/*
 * Feeds raw terminal bytes to console::decodeKey and compares the keys it returns with the
 * expected kinds and text. The decoder reads through callbacks over one shared index: next takes a
 * byte, peek looks at it without taking it, and soon tells whether more is waiting. decodeAll
 * calls the decoder until the index reaches the end, so the number of keys shows how the bytes
 * were divided among them. The end-of-input test builds its own input, because decodeAll makes no
 * call once the bytes are used up.
 */
#include "console/keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using console::Key;
using console::KeyKind;

constexpr int kCtrlZ = 0x1A;

// Decodes every key in `bytes`, as the terminal would deliver them all at once.
std::vector<Key> decodeAll(const std::string& bytes, int suspendByte = -1) {
  std::size_t at = 0;
  // The cast keeps bytes from 0x80 up positive: where char is signed, 0xFF would otherwise read as
  // -1, the value that marks the end of input.
  console::KeyInput input{
      .next = [&] { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; },
      .peek = [&] { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : -1; },
      .soon = [&] { return at < bytes.size(); },
      .suspendByte = suspendByte};
  std::vector<Key> keys;
  // Ends only because each call takes at least one byte; a decoder that merely peeked would loop
  // here forever.
  while (at < bytes.size())
    keys.push_back(console::decodeKey(input));
  return keys;
}

TEST(DecodeKey, NamedKeysAndSequences) {
  // The lone 0x1A is ignored here because decodeAll passes -1 as the suspend byte, which no byte
  // equals.
  const std::pair<std::string, KeyKind> cases[] = {
      {"\r", KeyKind::enter},        {"\n", KeyKind::enter},
      {"\x7f", KeyKind::backspace},  {"\x08", KeyKind::backspace},
      {"\x1b[D", KeyKind::left},     {"\x1bOD", KeyKind::left},
      {"\x02", KeyKind::left},       {"\x1b[C", KeyKind::right},
      {"\x06", KeyKind::right},      {"\x1b[H", KeyKind::home},
      {"\x1b[1~", KeyKind::home},    {"\x1b[7~", KeyKind::home},
      {"\x01", KeyKind::home},       {"\x1b[F", KeyKind::end},
      {"\x1b[4~", KeyKind::end},     {"\x1bOF", KeyKind::end},
      {"\x05", KeyKind::end},        {"\x1b[3~", KeyKind::deleteForward},
      {"\x15", KeyKind::clearLine},  {"\x0b", KeyKind::killToEnd},
      {"\x04", KeyKind::endOfFile},  {"\x03", KeyKind::interrupt},
      {"\x17", KeyKind::deleteWord}, {"\t", KeyKind::complete},
      {"\x1b[A", KeyKind::previous}, {"\x1bOA", KeyKind::previous},
      {"\x10", KeyKind::previous},   {"\x1b[B", KeyKind::next},
      {"\x1bOB", KeyKind::next},     {"\x0e", KeyKind::next},
      {"\x1b[1;5C", KeyKind::right}, {"\x1b[15~", KeyKind::ignored},
      {"\x1bOP", KeyKind::ignored},  {"\x1bx", KeyKind::ignored},
      {"\x1b", KeyKind::ignored},    {"\x1a", KeyKind::ignored},
  };
  for (const auto& [bytes, kind] : cases) {
    auto keys = decodeAll(bytes);
    // One key means the whole sequence was taken, with no tail left over as text. The message
    // leaves out the first byte, often an ESC, so a case must not be empty: substr(1) would throw.
    ASSERT_EQ(keys.size(), 1u) << "bytes of length " << bytes.size() << ": " << bytes.substr(1);
    EXPECT_EQ(keys[0].kind, kind) << bytes.substr(1);
  }
}

TEST(DecodeKey, TextComesAWholeCharacterAtATime) {
  // Characters of 1, 2, 3, 4 and 1 bytes: eleven bytes, five keys.
  auto keys = decodeAll("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80~");
  ASSERT_EQ(keys.size(), 5u);
  const char* texts[] = {"a", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "~"};
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].kind, KeyKind::text);
    EXPECT_EQ(keys[i].text, texts[i]);
  }
}

TEST(DecodeKey, TheTerminalsSuspendKeySuspends) {
  auto keys = decodeAll("\x1a\x18", kCtrlZ);
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0].kind, KeyKind::suspend);
  EXPECT_EQ(keys[1].kind, KeyKind::ignored);
  keys = decodeAll("\x1a\x18", 0x18);  // stty susp ^X
  EXPECT_EQ(keys[0].kind, KeyKind::ignored);
  EXPECT_EQ(keys[1].kind, KeyKind::suspend);
}

// A lead byte promises continuation bytes; when the next byte is none, the lead byte (with any
// continuation bytes already taken) is dropped and that byte is a key of its own.
TEST(DecodeKey, AStrayLeadByteDoesNotSwallowTheNextKey) {
  struct Case {
    std::string bytes;
    std::vector<KeyKind> kinds;
    std::string lastText;
  };
  // In the second case three bytes of an unfinished character make one ignored key, then Enter
  // follows. In the last, C2 9B is a complete character but a control, so it is ignored as one key
  // and "[2J" arrives as three text keys.
  const Case cases[] = {
      {"\xf0\r", {KeyKind::ignored, KeyKind::enter}, ""},
      {"\xf0\x9f\x98\r", {KeyKind::ignored, KeyKind::enter}, ""},
      {"\xe2\x82t", {KeyKind::ignored, KeyKind::text}, "t"},
      {"\xc3\x1b[D", {KeyKind::ignored, KeyKind::left}, ""},
      {"\xc3\xc3\xa9", {KeyKind::ignored, KeyKind::text}, "\xc3\xa9"},
      {"\x80\xbf\xc0\xc1\xf5\xff", std::vector<KeyKind>(6, KeyKind::ignored), ""},
      {"\xe0\x80\x9b", std::vector<KeyKind>(3, KeyKind::ignored), ""},  // ESC, overlong
      {"\xed\xa0\x80", std::vector<KeyKind>(3, KeyKind::ignored), ""},  // a surrogate
      {"\xc2\x9b[2J", {KeyKind::ignored, KeyKind::text, KeyKind::text, KeyKind::text}, "J"},
  };
  for (const Case& c : cases) {
    auto keys = decodeAll(c.bytes);
    ASSERT_EQ(keys.size(), c.kinds.size()) << c.bytes;
    for (std::size_t i = 0; i < c.kinds.size(); ++i)
      EXPECT_EQ(keys[i].kind, c.kinds[i]) << c.bytes << " key " << i;
    EXPECT_EQ(keys.back().text, c.lastText) << c.bytes;
  }
}

TEST(DecodeKey, NoPartOfAnUnknownSequenceBecomesText) {
  for (const std::string& bytes :
       {std::string("\x1b[200~"), std::string("\x1b[12;34R"), std::string("\x1b[?1h")}) {
    for (const Key& key : decodeAll(bytes))
      EXPECT_NE(key.kind, KeyKind::text) << bytes.substr(1);
  }
}

TEST(DecodeKey, AHugeNumberInASequenceMeansNothing) {
  // Read as an int, the number wraps; in a release build a wrapped 3 would act as Delete.
  for (const std::string& bytes : {std::string("\x1b[99999999999999999999~"),
                                   std::string("\x1b[4294967299~"), std::string("\x1b[10003~")}) {
    // 4294967299 is 2^32 + 3, so 32 bits would keep just the 3 of Delete's sequence; 10003 fits an
    // int and must be ignored all the same.
    auto keys = decodeAll(bytes);
    ASSERT_EQ(keys.size(), 1u) << bytes.substr(1);
    EXPECT_EQ(keys[0].kind, KeyKind::ignored) << bytes.substr(1);
  }
}

TEST(DecodeKey, EscapeThenEnterStillEndsTheLine) {
  // Unlike ESC x, which is ignored whole, this pair yields the Enter.
  auto keys = decodeAll("\x1b\r");
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0].kind, KeyKind::enter);
}

TEST(DecodeKey, TheEndOfInputIsClosed) {
  // Input ends before any byte, inside an escape sequence and after a lead byte; soon still
  // promises more, so the decoder has to notice the -1 itself.
  for (const std::string& bytes : {std::string(""), std::string("\x1b["), std::string("\xc3")}) {
    std::size_t at = 0;
    console::KeyInput input{
        .next = [&] { return at < bytes.size() ? static_cast<unsigned char>(bytes[at++]) : -1; },
        .peek = [&] { return at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : -1; },
        .soon = [] { return true; }};
    EXPECT_EQ(console::decodeKey(input).kind, KeyKind::closed);
  }
}

}  // namespace
