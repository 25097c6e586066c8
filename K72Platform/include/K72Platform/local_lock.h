// The process-local recursive lock: threads of one process take turns; the thread that holds it
// may enter it again and must leave it as often as it entered. Waits may have a limit, which
// serves queues that give up after a few seconds.
//
//   k72::platform::LocalLock lock;
//   lock.Enter();
//   lock.Enter();  // the holder enters again
//   lock.Leave();
//   lock.Leave();  // free for other threads now
//   if (lock.EnterFor(5000)) { ...; lock.Leave(); }
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace k72::platform {

class LocalLock {
 public:
  LocalLock() = default;
  LocalLock(const LocalLock &) = delete;
  LocalLock &operator=(const LocalLock &) = delete;

  // Waits until the calling thread holds the lock.
  void Enter();
  // Waits at most timeout_ms (0xFFFFFFFF: for ever); false when another thread kept the lock.
  bool EnterFor(uint32_t timeout_ms);
  // Gives up one hold of the calling thread. False, and nothing changes, when the calling
  // thread holds no hold (a leave too many, or from another thread).
  bool Leave();
  // True when no thread holds the lock and none waits for it: the lock may then be destroyed.
  bool Idle() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable freed_;
  std::thread::id owner_;
  uint32_t holds_ = 0;
  uint32_t waiters_ = 0;
};

}  // namespace k72::platform
