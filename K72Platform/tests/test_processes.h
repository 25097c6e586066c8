// Second processes for tests: a child that works out one 64-bit answer, and a child that takes
// hold of something (a lock, an open file, a pipe's name) and keeps it until it is killed, the
// way another program on the machine would.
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
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>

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
