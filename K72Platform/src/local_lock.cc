/*
 * A lock that one thread can enter more than once, built on a mutex and a condition variable.
 * holds_ counts the owner's nested entries and waiters_ counts blocked threads, so Idle is true
 * only when no thread holds or waits.
 */
#include "K72Platform/local_lock.h"

#include <chrono>

namespace k72::platform {

void LocalLock::Enter() {
  // 0xFFFFFFFF means waiting with no time limit.
  EnterFor(0xFFFFFFFFu);
}

bool LocalLock::EnterFor(uint32_t timeout_ms) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock<std::mutex> guard(mutex_);
  if (holds_ > 0 && owner_ == self) {
    ++holds_;
    return true;
  }
  ++waiters_;
  const auto is_free = [this] { return holds_ == 0; };
  bool got = true;
  if (timeout_ms == 0xFFFFFFFFu) {
    freed_.wait(guard, is_free);
  } else {
    got = freed_.wait_for(guard, std::chrono::milliseconds(timeout_ms), is_free);
  }
  --waiters_;
  if (!got) return false;
  owner_ = self;
  holds_ = 1;
  return true;
}

bool LocalLock::Leave() {
  std::lock_guard<std::mutex> guard(mutex_);
  // A thread that is not the owner gets false and changes nothing.
  if (holds_ == 0 || owner_ != std::this_thread::get_id()) return false;
  if (--holds_ == 0) {
    owner_ = std::thread::id();
    freed_.notify_one();
  }
  return true;
}

bool LocalLock::Idle() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return holds_ == 0 && waiters_ == 0;
}

}  // namespace k72::platform
