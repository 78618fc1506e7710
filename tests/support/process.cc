/*
 * Runs a child with its standard descriptors on pipes, feeds it input while collecting both
 * outputs, and reports how it ended. After the fork the child goes through startChild to
 * execProgram, while the parent closes the child's pipe ends and stays in exchange until both
 * outputs close or the deadline passes. Only then is the child reaped and its status split into
 * exit code or signal.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <stdexcept>

namespace testing_support {
namespace {

struct Pipe {
  int readEnd = -1;
  int writeEnd = -1;
};

Pipe makePipe() {
  int fds[2];
  // Close-on-exec keeps the program from inheriting the pipe ends themselves; the copies dup2
  // makes do not carry the flag. Otherwise the program would hold a write end of its own input and
  // never see its end.
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  return {fds[0], fds[1]};
}

// The -1 makes a second call harmless and lets poll skip the entry, since it ignores negative
// descriptors.
void closeFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

[[noreturn]] void startChild(const std::string& program, const std::vector<std::string>& args,
                             const RunOptions& options, Pipe in, Pipe out, Pipe err) {
  // In the forked child failures leave by _exit, which does not run the test's exit handlers or
  // flush its copied buffers. 126 tells of a failed setup, 127 of a failed exec.
  if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) _exit(126);
  int stdoutFd = out.writeEnd;
  // Opened after chdir, so a relative path counts from the working directory. The file must exist,
  // as O_CREAT is not given.
  if (!options.stdoutPath.empty()) stdoutFd = open(options.stdoutPath.c_str(), O_WRONLY);
  if (stdoutFd < 0) _exit(126);
  dup2(in.readEnd, 0);
  dup2(stdoutFd, 1);
  dup2(err.writeEnd, 2);
  execProgram(program, args);
}

// Moves bytes between the test and the child until both output pipes are closed.
void exchange(RunResult& result, const std::string& input, int& toChild, int& fromOut, int& fromErr,
              std::chrono::steady_clock::time_point deadline) {
  std::size_t sent = 0;
  if (input.empty()) closeFd(toChild);
  while (fromOut >= 0 || fromErr >= 0) {
    pollfd fds[3] = {{toChild, POLLOUT, 0}, {fromOut, POLLIN, 0}, {fromErr, POLLIN, 0}};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      return;
    }
    if (poll(fds, 3, static_cast<int>(left.count())) < 0) continue;
    // A child that closed its input also shows up here, as POLLERR; the write then fails and the
    // pipe is closed.
    if (toChild >= 0 && fds[0].revents != 0) {
      ssize_t n = write(toChild, input.data() + sent, input.size() - sent);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 || sent == input.size()) closeFd(toChild);
    }
    int* readers[2] = {&fromOut, &fromErr};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      if (*readers[i] < 0 || fds[i + 1].revents == 0) continue;
      char chunk[65536];
      ssize_t n = read(*readers[i], chunk, sizeof chunk);
      if (n > 0)
        sinks[i]->append(chunk, static_cast<std::size_t>(n));
      else
        closeFd(*readers[i]);
    }
  }
}

}  // namespace

void execProgram(const std::string& program, const std::vector<std::string>& args) {
  // Ignored signals stay ignored across exec, and runProgram ignores SIGPIPE before it forks, so
  // the program would otherwise start with that setting.
  signal(SIGPIPE, SIG_DFL);
  signal(SIGINT, SIG_DFL);
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args)
    argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const RunOptions& options) {
  // A child that ends without reading its input would otherwise end the test by SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  Pipe in = makePipe(), out = makePipe(), err = makePipe();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) startChild(program, args, options, in, out, err);
  // The parent must drop its copies of the child's ends: with a write end still open here, the
  // output would never reach its end and exchange would run until the deadline.
  closeFd(in.readEnd);
  closeFd(out.writeEnd);
  closeFd(err.writeEnd);
  if (options.closeStdoutAtStart) closeFd(out.readEnd);
  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
  exchange(result, input, in.writeEnd, out.readEnd, err.readEnd, deadline);
  // Must come before waitpid, which would otherwise wait for as long as the child runs.
  if (result.timedOut) kill(pid, SIGKILL);
  closeFd(in.writeEnd);
  closeFd(out.readEnd);
  closeFd(err.readEnd);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace testing_support
