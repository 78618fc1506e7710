// Every signal that ends a program by its default action, as this machine's kernel and C library
// have them (the numbered ones, the real-time ones from SIGRTMIN to SIGRTMAX, and those only
// some architectures have, such as SIGSTKFLT or SIGEMT), ends a program in the middle of its
// work as it would have ended it anyway, but with the unfinished output removed and the
// terminal given back. Which signals those are is asked of the machine, not of the programs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "tests/support/pty_session.h"
#include "tests/support/tape_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_support;

const std::string kTapejoin = TAPEJOIN_PATH;

// `signal` ends a child that gives it its default action and raises it. A signal that the C
// library keeps for itself (it refuses to change its action) is no signal a program could
// handle, and a signal that stops the child is not one that ends it.
bool endsByDefault(int signal) {
  pid_t child = fork();
  if (child == 0) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    if (sigaction(signal, &action, nullptr) != 0) _exit(2);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, WUNTRACED);
  if (WIFSTOPPED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
  }
  return WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

std::vector<int> signalsEndingByDefault() {
  std::vector<int> ending;
  for (int signal = 1; signal <= SIGRTMAX; ++signal) {
    if (signal != SIGKILL && endsByDefault(signal)) ending.push_back(signal);
  }
  return ending;
}

std::string nameOf(int signal) {
  if (signal >= SIGRTMIN) return "SIGRTMIN+" + std::to_string(signal - SIGRTMIN);
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation ? std::string("SIG") + abbreviation : std::to_string(signal);
}

std::string manyRecords(int n) {
  std::string tape;
  for (int i = 0; i < n; ++i)
    tape += exampleRecord();
  return tape;
}

// `signal` has its default action in this process. One that the test runner ignores, the
// program inherits ignored; one that a sanitizer's runtime took before main (it reports a fault
// and aborts), the program's runtime takes too. The program keeps either as it found it.
bool atDefault(int signal) {
  struct sigaction current {};
  sigaction(signal, nullptr, &current);
  return (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

bool holds(const std::vector<int>& signals, int signal) {
  return std::find(signals.begin(), signals.end(), signal) != signals.end();
}

// tapejoin is reading a FIFO into a new out.abs when the signal comes: it dies of that signal,
// out.abs keeps what it held, no temporary file is left beside it, and the terminal is back
// in the mode it had. SIGPIPE and SIGXFSZ are left out: the programs ignore them, so that a
// reader gone away and a limit on the size of files are failed writes (tested on their own).
TEST(EndingSignals, EachEndsTheProgramWithItsOutputAsItWas) {
  // The faults and SIGQUIT would leave a core file behind, of the probe or of the program.
  rlimit noCore{0, 0}, previousCore{};
  getrlimit(RLIMIT_CORE, &previousCore);
  noCore.rlim_max = previousCore.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);
  const std::vector<int> signals = signalsEndingByDefault();
  std::string covered;
  for (int signal : signals)
    covered.append(" ").append(nameOf(signal));
  std::cout << "ending signals here:" << covered << "\n";
  RecordProperty("signals", covered);
  // Those every Linux architecture has, and those some have, so that a probe that finds too
  // few fails here rather than tests too little.
  for (int signal : {SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,  SIGBUS,      SIGFPE,
                     SIGUSR1,   SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,  SIGXCPU,     SIGXFSZ,
                     SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGRTMIN, SIGRTMIN + 1}) {
    EXPECT_TRUE(holds(signals, signal)) << nameOf(signal);
  }
#ifdef TAPE_EMULATED
  std::cout << "not covered: SIGRTMAX-1 and SIGRTMAX, which qemu-user can neither raise nor "
               "send to the program it runs (it keeps them for itself)\n";
#else
  EXPECT_TRUE(holds(signals, SIGRTMAX - 1));
  EXPECT_TRUE(holds(signals, SIGRTMAX));
#endif
#ifdef SIGSTKFLT
  EXPECT_TRUE(holds(signals, SIGSTKFLT));
#endif
#ifdef SIGEMT
  EXPECT_TRUE(holds(signals, SIGEMT));
#endif
  const std::string part = manyRecords(100);
  std::string passedOver;
  for (int signal : signals) {
    if (signal == SIGPIPE || signal == SIGXFSZ) continue;
    if (!atDefault(signal)) {
      passedOver.append(" ").append(nameOf(signal));
      continue;
    }
    SCOPED_TRACE(nameOf(signal));
    TempDir dir;
    dir.write("out.abs", "precious");
    ASSERT_EQ(mkfifo((dir / "f").c_str(), 0666), 0);
    PtySession session(kTapejoin, {}, dir.path());
    ASSERT_TRUE(session.waitFor("Output filename: "));
    session.type("out.abs\ry");
    ASSERT_TRUE(session.waitFor("Input file # 1 : "));
    session.type("f\r");
    int fifo = open((dir / "f").c_str(), O_WRONLY | O_CLOEXEC);  // tapejoin holds the other end
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(write(fifo, part.data(), part.size()), static_cast<ssize_t>(part.size()));
    session.sendSignal(signal);
    ASSERT_TRUE(session.waitExit());
    close(fifo);
    EXPECT_EQ(session.signal(), signal);
    EXPECT_EQ(dir.read("out.abs"), "precious");
    EXPECT_EQ(dir.entries(), "f\nout.abs\n");
    EXPECT_TRUE(session.terminalIsSane());
  }
  setrlimit(RLIMIT_CORE, &previousCore);
  if (!passedOver.empty()) {
    std::cout << "not covered, as not at their default action here (ignored, or taken by a "
                 "sanitizer's runtime):"
              << passedOver << "\n";
  }
}

}  // namespace
