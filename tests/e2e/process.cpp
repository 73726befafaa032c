#include "process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <stdexcept>

namespace e2e {
namespace {

// Reads what is ready on the open pipes into their sinks, waiting up to `waitMs`; a pipe that
// reached its end is closed and marked -1.
void ReadReady(std::array<pollfd, 2>& fds, const std::array<std::string*, 2>& sinks, int waitMs) {
  if (::poll(fds.data(), fds.size(), waitMs) <= 0) return;
  for (std::size_t i = 0; i < fds.size(); ++i) {
    if (fds[i].fd < 0 || fds[i].revents == 0) continue;
    char buffer[65536];
    const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      ::close(fds[i].fd);
      fds[i].fd = -1;
    }
  }
}

// Collects the child's output until it exits (a background process it leaves behind, such as a
// Wine server, may hold the pipes open for much longer) or the deadline passes. Returns the wait
// status, or nothing on timeout.
std::optional<int> Collect(pid_t child, int outFd, int errFd, std::string& out, std::string& err,
                           std::chrono::steady_clock::time_point deadline) {
  std::array<pollfd, 2> fds{{{outFd, POLLIN, 0}, {errFd, POLLIN, 0}}};
  const std::array<std::string*, 2> sinks{&out, &err};
  std::optional<int> status;
  while (!status && std::chrono::steady_clock::now() < deadline) {
    ReadReady(fds, sinks, 20);
    int wstatus = 0;
    if (::waitpid(child, &wstatus, WNOHANG) == child) status = wstatus;
  }
  if (!status) {
    ::kill(-child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  // What the child wrote just before it ended is still in the pipes.
  for (int round = 0; round < 50 && (fds[0].fd >= 0 || fds[1].fd >= 0); ++round) {
    const std::size_t before = out.size() + err.size();
    ReadReady(fds, sinks, 10);
    if (out.size() + err.size() == before) break;
  }
  for (const pollfd& fd : fds) {
    if (fd.fd >= 0) ::close(fd.fd);
  }
  return status;
}

// The far end of a pseudo-terminal, for a child's standard input. The near end stays open, unread,
// until the child is done: nothing writes to it while standard output and error are pipes.
class Terminal {
 public:
  Terminal() : near_(::posix_openpt(O_RDWR | O_NOCTTY)) {
    if (near_ < 0 || ::grantpt(near_) != 0 || ::unlockpt(near_) != 0 ||
        ::fcntl(near_, F_SETFD, FD_CLOEXEC) != 0)
      throw std::runtime_error("no pseudo-terminal");
    farName_ = ::ptsname(near_);
  }
  ~Terminal() { ::close(near_); }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  const std::string& FarName() const { return farName_; }

 private:
  int near_;
  std::string farName_;
};

// Makes `fd` the child's standard output: the pipe the harness reads, a device that takes
// nothing (/dev/full), or a pipe whose reading end is closed. Writing to that pipe raises SIGPIPE,
// which the child then ignores, so that its writes fail with EPIPE: a caller that ignores the
// signal, such as a shell script that closed its end.
void SetUpStandardOutput(Output output, int readFd) {
  if (output == Output::FullDevice) {
    ::dup2(::open("/dev/full", O_WRONLY), 1);
  } else if (output == Output::ClosedPipe) {
    int closed[2];
    if (::pipe(closed) != 0) ::_exit(126);
    ::close(closed[0]);
    ::dup2(closed[1], 1);
    ::signal(SIGPIPE, SIG_IGN);
  } else {
    ::dup2(readFd, 1);
  }
}

// Closes the standard descriptors that `output` says a caller closed.
void CloseStandardDescriptors(Output output) {
  if (output == Output::Closed || output == Output::AllClosed) ::close(1);
  if (output == Output::ErrorClosed || output == Output::AllClosed) ::close(2);
  if (output == Output::AllClosed) ::close(0);
}

// `input` is the file that becomes standard input: /dev/null, or a terminal.
[[noreturn]] void ExecChild(const std::vector<std::string>& command, const fs::path& folder,
                            const std::vector<std::string>& environment, int outFd, int errFd,
                            const std::string& input, Output output) {
  ::setpgid(0, 0);
  SetUpStandardOutput(output, outFd);
  ::dup2(errFd, 2);
  const int inputFd = ::open(input.c_str(), O_RDWR | O_NOCTTY);
  ::dup2(inputFd, 0);
  if (inputFd > 2) ::close(inputFd);
  CloseStandardDescriptors(output);
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  for (const std::string& setting : environment)
    ::putenv(const_cast<char*>(setting.c_str()));
  std::vector<char*> argv;
  for (const std::string& word : command)
    argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

}  // namespace

Outcome Spawn(const std::vector<std::string>& command, const fs::path& folder,
              const std::vector<std::string>& environment, ChildStreams streams,
              std::chrono::seconds timeout) {
  std::optional<Terminal> terminal;
  if (streams.console) terminal.emplace();
  const std::string input = terminal ? terminal->FarName() : "/dev/null";
  int outPipe[2], errPipe[2];
  if (::pipe(outPipe) != 0 || ::pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = ::fork();
  if (child == 0) {
    ExecChild(command, folder, environment, outPipe[1], errPipe[1], input, streams.output);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  Outcome outcome;
  const std::optional<int> wstatus =
      Collect(child, outPipe[0], errPipe[0], outcome.out, outcome.err,
              std::chrono::steady_clock::now() + timeout);
  if (!wstatus) {
    ADD_FAILURE() << "timed out after " << timeout.count() << " s: " << command.front();
    return outcome;
  }
  outcome.status = WIFEXITED(*wstatus) ? WEXITSTATUS(*wstatus) : 128 + WTERMSIG(*wstatus);
  return outcome;
}

}  // namespace e2e
