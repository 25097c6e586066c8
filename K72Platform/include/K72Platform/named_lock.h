// The named system-wide lock: one lock per name for every process and thread that uses the
// same machine. It lives as an flock() on the file lock/<name> of the machine, so the kernel
// frees it the moment its holder dies; a killed holder never leaves an abandoned lock behind.
//
//   k72::platform::NamedLock lock;
//   if (lock.Lock("Global\\K72GblMutex", 10000)) {
//     ...  // read-modify-write the shared record
//     lock.Unlock();
//   }
//
// A lock is owned by the thread that took it. That thread may take it again (each Lock() is one
// more hold on a NamedLock object of its own); other threads and processes wait until every hold
// is given up. Waiting polls the file with short sleeps that start at 50 us and grow to 2 ms, so
// a waiter gets the lock within about 2 ms of its release and never spins.
//
// Names are byte texts of up to 80 bytes, compared exactly (with their case). "Global\" and
// "Local\" prefixes are part of the name; every machine is one namespace. The lock file's name
// is the name with every byte but letters, digits, '-' and '_' written as %XX.
//
// Lock files are never removed; a child made by fork() while a lock is held shares the hold
// (the descriptors are close-on-exec, so programs started with exec do not).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k72::platform {

// Wait for ever.
inline constexpr uint32_t kInfiniteWait = 0xFFFFFFFFu;

// Longest lock name accepted.
inline constexpr size_t kMaxLockNameLength = 80;

class NamedLock {
 public:
  NamedLock() = default;
  ~NamedLock() { Unlock(); }
  NamedLock(NamedLock &&other) noexcept;
  NamedLock &operator=(NamedLock &&other) noexcept;
  NamedLock(const NamedLock &) = delete;
  NamedLock &operator=(const NamedLock &) = delete;

  // Takes the lock name of the current machine (MachineRoot()), waiting at most timeout_ms
  // (kInfiniteWait: for ever). An object that already holds a lock gives it up first.
  // On failure returns false and sets the thread's last error: kErrorInvalidName (empty or too
  // long a name), kErrorPathNotFound (the machine has no lock folder), kErrorTimeout (another
  // holder kept it), kErrorAccessDenied or kErrorCantOpen (the lock file cannot be opened).
  bool Lock(std::string_view name, uint32_t timeout_ms);

  // Gives up this object's hold; nothing when it holds none. The lock is free for others once
  // the owning thread has given up all its holds.
  void Unlock() noexcept;

  bool held() const { return !key_.empty(); }

 private:
  std::string key_;  // the lock file's path while held
};

// Tests only: every later wait of this process is cut to at most ms milliseconds (0 restores
// the callers' own limits). Lets a test see a 10000 ms wait give up without sleeping 10 s.
void SetNamedLockWaitLimitForTesting(uint32_t ms) noexcept;

}  // namespace k72::platform
