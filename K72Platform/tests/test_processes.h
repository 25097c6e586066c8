// Second processes for tests: a child that works out one 64-bit answer, a child that takes
// hold of something (a lock, an open file, a pipe's name) and keeps it until it is killed, the
// way another program on the machine would, and one of the suite's programs run with its
// standard output (and input) on pipes.
//
//   ChildProcess waiter([] { return NowNs(); });
//   EXPECT_GE(waiter.Result(), released);
//
//   HoldingProcess holder([](const HoldingProcess::Held &held) {
//     kp::NamedLock lock;
//     held(lock.Lock("Global\\K72GblMutex", 0));  // never returns: the child keeps the lock
//   });
//   ASSERT_TRUE(holder.holding());
//   holder.Release();  // killed: what it held is free again
//
//   ProgramProcess printer;
//   ASSERT_TRUE(printer.Start({K72_VIRTUAL_PRINTER_PROGRAM, "--listen", "tcp:127.0.0.1:0"}));
//   ... read printer.stdout_fd() up to "ready" ...
//   EXPECT_EQ(printer.Stop(SIGTERM), 0);
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// The steady clock in nanoseconds: one clock for every process of the machine, so a child's
// times compare with its parent's.
inline int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Runs body in a child process; Result() waits for its answer. A child still running when the
// object goes is killed.
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<int64_t()> &body) {
    if (::pipe(fds_) != 0) ADD_FAILURE() << "pipe";
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds_[0]);
      const int64_t result = body();
      const ssize_t n = ::write(fds_[1], &result, sizeof result);
      ::_exit(n == sizeof result ? 0 : 1);
    }
    ::close(fds_[1]);
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(fds_[0]);
  }
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  // The child's answer, or -1 when it ended without giving one.
  int64_t Result() {
    int64_t result = -1;
    return ::read(fds_[0], &result, sizeof result) == sizeof result ? result : -1;
  }

 private:
  int fds_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// A child process that runs hold and then keeps whatever hold took until Release() or the end of
// the object. hold takes hold of something and reports with held(true), or held(false) when it
// could not; held never returns, so what hold keeps in its own variables stays held. The
// constructor waits for that report.
class HoldingProcess {
 public:
  using Held = std::function<void(bool ok)>;

  explicit HoldingProcess(const std::function<void(const Held &held)> &hold) {
    int ready[2];
    if (::pipe(ready) != 0) {
      ADD_FAILURE() << "pipe";
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      hold([&ready](bool ok) {
        const char answer = ok ? 'y' : 'n';
        const ssize_t n = ::write(ready[1], &answer, 1);
        (void)n;
        for (;;) ::pause();
      });
      ::_exit(1);  // hold returned without reporting: nothing is held
    }
    ::close(ready[1]);
    char answer = 0;
    holding_ = ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
  }
  ~HoldingProcess() { Release(); }
  HoldingProcess(const HoldingProcess &) = delete;
  HoldingProcess &operator=(const HoldingProcess &) = delete;

  // Whether the child reported that it holds what it took.
  bool holding() const { return holding_; }

  // Kills the child and waits until it is gone; what it held is free afterwards.
  void Release() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

// A program started by fork and exec: its standard output on a pipe, its standard input on
// another when asked, its standard error appended to a file when one is named. Killed when the
// object goes.
class ProgramProcess {
 public:
  enum class Input { kNone, kPipe };

  ProgramProcess() = default;
  ~ProgramProcess() { Stop(SIGKILL); }
  ProgramProcess(const ProgramProcess &) = delete;
  ProgramProcess &operator=(const ProgramProcess &) = delete;

  // argv[0] is the program's path. False when the pipes or the process cannot be made.
  bool Start(std::vector<std::string> argv, Input input = Input::kNone,
             const std::filesystem::path &stderr_file = {}) {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    if ((input == Input::kPipe && ::pipe2(in, O_CLOEXEC) != 0) || ::pipe2(out, O_CLOEXEC) != 0)
      return false;
    pid_ = ::fork();
    if (pid_ == 0) {
      if (input == Input::kPipe) ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      if (!stderr_file.empty()) {
        const int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) ::dup2(err, STDERR_FILENO);
      }
      std::vector<char *> args;
      for (std::string &arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    if (input == Input::kPipe) {
      ::close(in[0]);
      stdin_ = in[1];
    }
    ::close(out[1]);
    stdout_ = out[0];
    return pid_ > 0;
  }

  // Signals the program and waits for it, killing it after wait_ms; its exit status (-1 when a
  // signal ended it).
  int Stop(int signal_number = SIGTERM, int wait_ms = 10000) {
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal_number);
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    bool ended = false;
    while (!(ended = ::waitpid(pid_, &status, WNOHANG) == pid_) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status, 0);
    }
    return Ended(status);
  }
  void Kill() { Stop(SIGKILL); }
  // Waits, without a limit, for the program to end by itself; its exit status, or -1.
  int Wait() {
    int status = 0;
    if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_) return -1;
    return Ended(status);
  }
  void Signal(int signal_number) {
    if (pid_ > 0) ::kill(pid_, signal_number);
  }

  bool running() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // The read end of the program's standard output (-1 once it ended).
  int stdout_fd() const { return stdout_; }
  // The write end of its standard input; -1 when it has none.
  int stdin_fd() const { return stdin_; }

 private:
  int Ended(int status) {
    pid_ = -1;
    for (int *fd : {&stdout_, &stdin_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};
