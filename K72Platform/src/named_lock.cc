#include "K72Platform/named_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "object_name.h"

namespace k72::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<uint32_t> g_wait_limit{0};

// The locks this process holds, by lock file path: which thread owns each, the descriptor that
// carries the flock and how many holds the owner has taken.
struct Held {
  std::thread::id owner;
  int fd = -1;
  uint32_t holds = 0;
};

std::mutex &HeldMutex() {
  static std::mutex mutex;
  return mutex;
}

// The held locks of this process. A child made by fork() inherits the parent's table and
// descriptors; it owns none of those locks, so it forgets them (closing its copies of the
// descriptors without unlocking, which would free the parent's lock).
std::unordered_map<std::string, Held> &HeldLocks() {
  static auto *held = new std::unordered_map<std::string, Held>();  // outlives static destructors
  static pid_t owner_pid = ::getpid();
  if (owner_pid != ::getpid()) {
    for (auto &entry : *held) ::close(entry.second.fd);
    held->clear();
    owner_pid = ::getpid();
  }
  return *held;
}

uint32_t OpenError(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return kErrorAccessDenied;
    default:
      return kErrorCantOpen;
  }
}

// Tries flock until it succeeds or the deadline passes; 0 or the error code. Sleeps between
// tries, growing from 50 us to 2 ms.
uint32_t WaitForFlock(int fd, uint32_t timeout_ms) {
  const uint32_t limit = g_wait_limit.load(std::memory_order_relaxed);
  if (limit != 0) timeout_ms = std::min(timeout_ms, limit);
  const bool forever = timeout_ms == kInfiniteWait;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  auto pause = std::chrono::microseconds(50);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return kErrorSuccess;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return kErrorCantOpen;
    const Clock::time_point now = Clock::now();
    if (!forever && now >= deadline) return kErrorTimeout;
    auto sleep = pause;
    if (!forever) {
      sleep =
          std::min(sleep, std::chrono::duration_cast<std::chrono::microseconds>(deadline - now) +
                              std::chrono::microseconds(1));
    }
    std::this_thread::sleep_for(sleep);
    pause = std::min(pause * 2, std::chrono::microseconds(2000));
  }
}

}  // namespace

NamedLock::NamedLock(NamedLock &&other) noexcept : key_(std::move(other.key_)) {
  other.key_.clear();
}

NamedLock &NamedLock::operator=(NamedLock &&other) noexcept {
  if (this != &other) {
    Unlock();
    key_ = std::move(other.key_);
    other.key_.clear();
  }
  return *this;
}

bool NamedLock::Lock(std::string_view name, uint32_t timeout_ms) {
  Unlock();
  if (name.size() > kMaxLockNameLength) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  const std::optional<std::string> file = detail::ObjectFileName(name, false);
  if (!file) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  std::string key = (MachinePath(MachineRoot(), kLockFolder) / *file).string();
  const std::thread::id self = std::this_thread::get_id();
  {
    std::lock_guard<std::mutex> guard(HeldMutex());
    auto it = HeldLocks().find(key);
    if (it != HeldLocks().end() && it->second.owner == self) {
      ++it->second.holds;
      key_ = std::move(key);
      return true;
    }
  }
  // Private to the owner: anyone who can open a lock file can hold its lock.
  const int fd = ::open(key.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    SetLastError(OpenError(errno));
    return false;
  }
  if (const uint32_t error = WaitForFlock(fd, timeout_ms)) {
    ::close(fd);
    SetLastError(error);
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(HeldMutex());
    HeldLocks()[key] = Held{self, fd, 1};
  }
  key_ = std::move(key);
  return true;
}

void NamedLock::Unlock() noexcept {
  if (key_.empty()) return;
  {
    std::lock_guard<std::mutex> guard(HeldMutex());
    auto it = HeldLocks().find(key_);
    if (it != HeldLocks().end() && --it->second.holds == 0) {
      ::flock(it->second.fd, LOCK_UN);
      ::close(it->second.fd);
      HeldLocks().erase(it);
    }
  }
  key_.clear();
}

void SetNamedLockWaitLimitForTesting(uint32_t ms) noexcept {
  g_wait_limit.store(ms, std::memory_order_relaxed);
}

}  // namespace k72::platform
