/*
 * Keeps a program running on a pseudo-terminal while a test types, waits for output and follows
 * its stops and its end. The constructor forks a session leader, which forks the program as a
 * foreground job and sends the job's id back through a pipe. The leader ends as the job ends, so
 * reaping the leader gives the program's result. The waits read through readSome, which appends to
 * output_, and their conditions see all output since the start. The exit code and signal are set
 * only once waitExit has returned true.
 */
#include "tests/support/pty_session.h"

#include <gtest/gtest.h>

#include "tests/support/process.h"
#include "tests/support/screen.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>

namespace testing_support {
namespace {

// In the session's leader, as a shell: starts the program in a process group of its own, puts
// that group in the foreground, tells its id through `report`, and ends as the program ends.
[[noreturn]] void runAsJob(const std::string& program, const std::vector<std::string>& args,
                           int report) {
  pid_t job = fork();
  if (job < 0) _exit(126);
  if (job == 0) {
    setpgid(0, 0);
    // The ignored signal is put back to its default before exec, because the program would inherit
    // it.
    signal(SIGTTOU, SIG_IGN);  // a background group may not take the terminal otherwise
    tcsetpgrp(0, getpid());
    signal(SIGTTOU, SIG_DFL);
    execProgram(program, args);
  }
  // Repeats the child's call, so that the group exists before its id is reported, whichever
  // process runs first. If the child has already called exec, this one fails, but then the group
  // is there.
  setpgid(job, job);
  if (write(report, &job, sizeof job) != sizeof job) _exit(126);
  close(report);
  int status = 0;
  // Without WUNTRACED a stopped job does not end this wait, so the leader stays while the job is
  // suspended and continued.
  while (waitpid(job, &status, 0) < 0) {
    if (errno != EINTR) _exit(126);
  }
  if (WIFSIGNALED(status)) {
    // The leader ends by the same signal, so that waitExit finds it in the status. Should the
    // signal not end it, 126 is returned below.
    signal(WTERMSIG(status), SIG_DFL);
    raise(WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

}  // namespace

PtySession::PtySession(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workingDirectory, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  int report[2];
  if (pipe(report) != 0) throw std::runtime_error("pipe failed");
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    close(report[0]);
    if (chdir(workingDirectory.c_str()) != 0) _exit(126);
    runAsJob(program, args, report[1]);
  }
  // With this end closed, a leader that fails before reporting makes the read return 0 instead of
  // blocking.
  close(report[1]);
  ssize_t got = read(report[0], &job_, sizeof job_);
  close(report[0]);
  if (got != sizeof job_) throw std::runtime_error("the job did not start");
}

PtySession::~PtySession() {
  // After waitExit the ids may belong to other processes, so nothing is signalled then. Otherwise
  // the whole job group is killed first; SIGKILL also ends a stopped process.
  if (!exited_) {
    kill(-job_, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  close(master_);
}

void PtySession::type(const std::string& keys) {
  std::size_t sent = 0;
  while (sent < keys.size()) {
    ssize_t n = write(master_, keys.data() + sent, keys.size() - sent);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot type on the terminal");
    sent += static_cast<std::size_t>(n);
  }
}

// Reads what is there, waiting at most until `deadline`; false when nothing more can come.
bool PtySession::readSome(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  if (left.count() <= 0) return false;
  pollfd ready{master_, POLLIN, 0};
  // A timeout or an interrupted poll counts as "try again"; the next call finds the deadline
  // passed and returns false.
  if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) return true;
  char chunk[4096];
  ssize_t n = read(master_, chunk, sizeof chunk);
  if (n > 0) {
    output_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && errno == EINTR;  // EIO: the program has closed the terminal
}

// The condition is tested before any reading, so output that is already there passes at once, and
// once more when reading ends.
bool PtySession::waitUntil(const std::function<bool(const std::string&)>& done, int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done(output_)) {
    if (!readSome(deadline)) return done(output_);
  }
  return true;
}

// The search covers old output too, so a text that was printed before matches immediately. To wait
// for a repeat, use waitUntil with an offset, as suspendAndContinue does.
bool PtySession::waitFor(const std::string& text, int seconds) {
  return waitUntil([&](const std::string& out) { return out.find(text) != std::string::npos; },
                   seconds);
}

bool PtySession::waitExit(int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // Output is drained first, since a program blocked on a full terminal could not end.
  while (readSome(deadline)) {
  }
  int status = 0;
  for (;;) {
    // The terminal can close a moment before the leader ends, so its end is polled for every 10
    // ms.
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(10000);
  }
  exited_ = true;
  if (WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
  return true;
}

void PtySession::sendSignal(int signal) {
  kill(job_, signal);
}

bool PtySession::waitStopped(int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    // The state is the first field after the command's name in parentheses.
    std::ifstream stat("/proc/" + std::to_string(job_) + "/stat");
    std::string line;
    std::getline(stat, line);
    // The name may itself contain a parenthesis, hence the last one: in "42 (a) b) T 1" the state
    // stands two places after it.
    std::size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'T') break;
    if (std::chrono::steady_clock::now() > deadline) return false;
    // Serves as the pause between two looks, and keeps the program from blocking on its output
    // before it can stop.
    readSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
  }
  // Stopped, it writes no more: take what it wrote until the terminal has nothing left.
  for (std::size_t seen = std::string::npos; seen != output_.size();) {
    seen = output_.size();
    readSome(std::chrono::steady_clock::now() + std::chrono::milliseconds(50));
  }
  return true;
}

void PtySession::continueJob() {
  // The negative id reaches the whole group. The leader never took the foreground back, so it need
  // not be handed over again.
  kill(-job_, SIGCONT);
}

void PtySession::resize(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

bool PtySession::terminalIsSane() const {
  termios now = mode();
  return (now.c_lflag & ICANON) && (now.c_lflag & ECHO) && (now.c_lflag & ISIG) &&
         (now.c_oflag & OPOST);
}

std::string PtySession::screen(std::size_t rows, std::size_t columns) const {
  return screenModel(rows, columns).text();
}

Screen PtySession::screenModel(std::size_t rows, std::size_t columns) const {
  Screen model(rows, columns);
  // All output is replayed from the start on a new screen of the given size, which should match
  // the terminal's; earlier calls to resize are not taken into account.
  model.feed(output_);
  return model;
}

// All four flags must be off here and all four on in terminalIsSane, so a half-changed mode is
// neither.
bool PtySession::terminalIsRaw() const {
  termios now = mode();
  return !(now.c_lflag & (ICANON | ECHO | ISIG)) && !(now.c_oflag & OPOST);
}

termios PtySession::mode() const {
  termios mode{};
  tcgetattr(master_, &mode);
  return mode;
}

void suspendAndContinue(PtySession& session, bool byKey, const std::string& redrawn) {
  // In raw mode the key raises no signal: the program reads it as a byte and has to stop itself.
  // SIGTSTP takes the other path, from outside.
  if (byKey)
    session.type("\x1a");
  else
    session.sendSignal(SIGTSTP);
  ASSERT_TRUE(session.waitStopped()) << session.output();
  EXPECT_TRUE(session.terminalIsSane());
  // Output before this point already holds the prompt, so only what follows may match.
  std::size_t before = session.output().size();
  session.continueJob();
  ASSERT_TRUE(session.waitUntil([&](const std::string& out) {
    return out.find(redrawn, before) != std::string::npos;
  })) << session.output().substr(before);
  EXPECT_TRUE(session.terminalIsRaw());
}

}  // namespace testing_support
