// The console with a pipe for input and a pipe for output, as in scripts.
#include "console/console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <string>

namespace {

using console::ConsoleError;

// A console whose input is `input`, then the end; its output is collected.
struct PipedConsole {
  int toConsole[2];
  int fromConsole[2];
  console::Console console;

  explicit PipedConsole(const std::string& input) {
    if (pipe(toConsole) != 0 || pipe(fromConsole) != 0) throw std::runtime_error("pipe");
    fcntl(fromConsole[0], F_SETFL, O_NONBLOCK);
    if (write(toConsole[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
      throw std::runtime_error("write");
    close(toConsole[1]);
    console = console::openConsole(toConsole[0], fromConsole[1]);
  }
  ~PipedConsole() {
    close(toConsole[0]);
    close(fromConsole[0]);
    close(fromConsole[1]);
  }
  std::string output() {
    std::string out;
    char chunk[4096];
    for (ssize_t n; (n = read(fromConsole[0], chunk, sizeof chunk)) > 0;)
      out.append(chunk, static_cast<std::size_t>(n));
    return out;
  }
  std::string line(const char* prompt = "? ") {
    std::string reply = "unset";
    EXPECT_FALSE(console::readLine(console, prompt, reply));
    return reply;
  }
};

TEST(Console, PipedLinesAreEchoedWithTheirPrompt) {
  PipedConsole c("first\nsecond\r\n\nlast without line end");
  EXPECT_FALSE(c.console.inTerminal);
  EXPECT_EQ(c.line("A: "), "first");
  EXPECT_EQ(c.line("B: "), "second");
  EXPECT_EQ(c.line("C: "), "");
  EXPECT_EQ(c.line("D: "), "last without line end");
  std::string reply;
  EXPECT_EQ(console::readLine(c.console, "E: ", reply), ConsoleError::endOfInput);
  console::writeMessage(c.console, "Input past end of file");
  EXPECT_EQ(c.output(),
            "A: first\r\nB: second\r\nC: \r\nD: last without line end\r\nE: \r\nInput past end of "
            "file\r\n");
}

TEST(Console, APipedLineLongerThan255BytesIsRefusedWhole) {
  // Cut to 255 bytes, the line would name some other file.
  std::string longLine(300, 'x');
  PipedConsole c(std::string(255, 'a') + "\n" + std::string(255, 'b') + "\r\n" + longLine +
                 "\r\nnext\n" + std::string(5000, 'y') + "\n");
  EXPECT_EQ(c.line(), std::string(255, 'a'));
  EXPECT_EQ(c.line(), std::string(255, 'b'));
  std::string reply;
  EXPECT_EQ(console::readLine(c.console, "? ", reply), ConsoleError::replyTooLong);
  EXPECT_EQ(reply, std::string(255, 'x'));
  EXPECT_EQ(c.line(), "next");  // the rest of the long line is gone with it
  EXPECT_EQ(console::readLine(c.console, "? ", reply), ConsoleError::replyTooLong);
  EXPECT_EQ(c.output(), "? " + std::string(255, 'a') + "\r\n? " + std::string(255, 'b') + "\r\n? " +
                            longLine + "\r\n? next\r\n? " + std::string(5000, 'y') + "\r\n");
}

// The echo goes out in pieces for a long line; a character cut at the end of a piece is shown
// whole with the next one, never as stray bytes.
TEST(Console, APipedLineIsEchoedWithItsControlsVisible) {
  const std::string kLong = std::string(4095, 'x') + "\xc4\x81" + std::string(10, 'y');
  const std::pair<std::string, std::string> cases[] = {
      {"a\x9b"
       "b\xc2\x85"
       "c\x7f",
       "aM-^[bM-^Ec^?"},
      {"\xe6\x97\xa5\xc3\xa9", "\xe6\x97\xa5\xc3\xa9"},
      {kLong, kLong},
  };
  for (const auto& [line, echo] : cases) {
    PipedConsole c(line + "\n");
    std::string reply;
    console::readLine(c.console, "? ", reply);
    EXPECT_EQ(c.output(), "? " + echo + "\r\n") << echo;
  }
}

TEST(Console, AConsoleThatCannotBeWrittenTakesNoReply) {
  signal(SIGPIPE, SIG_IGN);
  PipedConsole c("name\ny\n");
  close(c.fromConsole[0]);
  c.fromConsole[0] = open("/dev/null", O_RDONLY);  // the reader has gone away
  std::string reply;
  EXPECT_EQ(console::readLine(c.console, "? ", reply), ConsoleError::outputFailed);
  EXPECT_EQ(console::outputFailure(c.console), std::errc::broken_pipe);
  char choice = 0;
  EXPECT_EQ(console::readChoice(c.console, "Q? ", "YN", choice), ConsoleError::outputFailed);
}

TEST(Console, PipedLinesKeepEveryOtherByte) {
  PipedConsole c(std::string(" \t\"a,b\"\x01\xc3\xa9\r\r\n"));
  EXPECT_EQ(c.line(), std::string(" \t\"a,b\"\x01\xc3\xa9\r"));  // only the last CR goes
}

TEST(Console, PipedChoiceTakesTheFirstMatchingByteAndDropsItsLine) {
  PipedConsole c("xq yes\nn\n\nz");
  char choice = 0;
  ASSERT_FALSE(console::readChoice(c.console, "Q? ", "YN", choice));
  EXPECT_EQ(choice, 'Y');
  ASSERT_FALSE(console::readChoice(c.console, "Q? ", "YN", choice));
  EXPECT_EQ(choice, 'N');
  EXPECT_EQ(console::readChoice(c.console, "Q? ", "YN", choice), ConsoleError::endOfInput);
  EXPECT_EQ(c.output(), "Q? Y\r\nQ? N\r\nQ? ");
}

TEST(Console, MessagesStandOnLinesOfTheirOwn) {
  PipedConsole c("");
  console::write(c.console, "prompt: ");
  console::writeMessage(c.console, "one");
  console::writeMessage(c.console, "two");
  console::clearScreen(c.console);  // output is no terminal: nothing
  EXPECT_EQ(c.output(), "prompt: \r\none\r\ntwo\r\n");
}

}  // namespace
