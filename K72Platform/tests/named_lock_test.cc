/*
 * Tests a named lock that works across threads and processes and is kept as a file in the
 * machine's lock folder, with the name percent-encoded into the file name. The owning thread may
 * lock again, and the lock is free only after its last hold is released. Waiters in other threads
 * or processes get it as soon as that happens, or as soon as the holding process is killed. Bad
 * names and a missing lock folder fail with set error codes. Each test runs against its own
 * machine_ fixture.
 */
#include "K72Platform/named_lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "K72Platform/last_error.h"
#include "temp_machine.h"
#include "test_processes.h"

namespace kp = k72::platform;
namespace fs = std::filesystem;

namespace {

// The backslash in this name shows up as %5C in the lock file name.
constexpr const char *kName = "Global\\K72GblMutex";

class NamedLockTest : public ::testing::Test {
 protected:
  // Sets the wait limit back to 0, so a limit shortened by one test does not reach later tests.
  void TearDown() override { kp::SetNamedLockWaitLimitForTesting(0); }
  TempMachine machine_;
};

TEST_F(NamedLockTest, LockFileCarriesTheEncodedName) {
  kp::NamedLock lock;
  ASSERT_TRUE(lock.Lock(kName, 0));
  EXPECT_TRUE(lock.held());
  EXPECT_TRUE(fs::exists(machine_ / "lock/Global%5CK72GblMutex"));
  lock.Unlock();
  EXPECT_FALSE(lock.held());
  EXPECT_TRUE(fs::exists(machine_ / "lock/Global%5CK72GblMutex"));  // never removed
}

TEST_F(NamedLockTest, OwningThreadMayLockAgainOthersWaitForTheLastHold) {
  kp::NamedLock outer, inner;
  ASSERT_TRUE(outer.Lock(kName, 0));
  ASSERT_TRUE(inner.Lock(kName, 0));  // the owner enters again without waiting

  // These are atomics because the waiting thread writes them while the main thread reads them;
  // got_at stays 0 until the lock is taken.
  std::atomic<bool> other_got{false};
  std::atomic<int64_t> got_at{0};
  std::thread other([&] {
    kp::NamedLock lock;
    other_got = lock.Lock(kName, 5000);
    got_at = NowNs();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  inner.Unlock();  // one hold left: still owned
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // Still 0 after 50 ms with one hold left, which shows that releasing the inner hold alone does
  // not free the lock.
  EXPECT_EQ(got_at.load(), 0);
  const int64_t released = NowNs();
  outer.Unlock();
  other.join();
  EXPECT_TRUE(other_got);
  // The waiter's time must not be earlier than the timestamp taken just before the last Unlock.
  EXPECT_GE(got_at.load(), released);
}

TEST_F(NamedLockTest, NamesDifferingInCaseAreDifferentLocks) {
  kp::NamedLock upper, lower;
  ASSERT_TRUE(upper.Lock("Global\\K72GblMutex", 0));
  // The lowercase name is tried in a child process because the owning thread could enter even the
  // same lock again; success there shows the two names map to different lock files.
  ChildProcess child([] {
    kp::NamedLock lock;
    return lock.Lock("global\\k72gblmutex", 0) ? 1 : 0;
  });
  EXPECT_EQ(child.Result(), 1);
}

TEST_F(NamedLockTest, SecondProcessGetsTheLockAsSoonAsTheFirstUnlocks) {
  kp::NamedLock lock;
  ASSERT_TRUE(lock.Lock(kName, 0));
  ChildProcess waiter([] {
    kp::NamedLock mine;
    return mine.Lock(kName, 10000) ? NowNs() : -1;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int64_t released = NowNs();
  lock.Unlock();
  const int64_t acquired = waiter.Result();
  ASSERT_GT(acquired, 0);
  EXPECT_GE(acquired, released);
  EXPECT_LT(acquired - released, 200'000'000);  // polled every 2 ms at most; 200 ms is slack
}

TEST_F(NamedLockTest, KilledHolderFreesTheLockAtOnce) {
  // The holder says it holds the lock, then sleeps until it is killed.
  HoldingProcess holder([](const HoldingProcess::Held &held) {
    kp::NamedLock lock;
    held(lock.Lock(kName, 0));
  });
  ASSERT_TRUE(holder.holding());

  kp::NamedLock lock;
  // With the holder alive, a 50 ms wait must fail with a timeout, which proves the lock is really
  // held before the holder is killed.
  EXPECT_FALSE(lock.Lock(kName, 50));
  EXPECT_EQ(kp::LastError(), kp::kErrorTimeout);
  holder.Release();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(lock.Lock(kName, 5000));
  // Getting the lock within 100 ms, out of a 5 s allowance, shows the dead holder's claim is
  // dropped without waiting it out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
}

TEST_F(NamedLockTest, WaiterGivesUpWhileTheHolderKeepsIt) {
  kp::NamedLock lock;
  ASSERT_TRUE(lock.Lock(kName, 0));
  kp::SetNamedLockWaitLimitForTesting(150);  // the child inherits the shortened wait
  ChildProcess waiter([] {
    kp::NamedLock mine;
    const int64_t start = NowNs();
    if (mine.Lock(kName, 10000)) return int64_t{-1};
    if (kp::LastError() != kp::kErrorTimeout) return int64_t{-2};
    return NowNs() - start;
  });
  const int64_t waited = waiter.Result();
  // The 10 s request is cut to the 150 ms limit: at least 150 ms passed, and far less than 10 s;
  // -1 or -2 would mean the child got the lock or a different error.
  EXPECT_GE(waited, 150'000'000);
  EXPECT_LT(waited, 5'000'000'000);
  EXPECT_TRUE(lock.held());
}

TEST_F(NamedLockTest, RefusedNamesAndMachines) {
  struct Case {
    const char *what;
    std::string name;
    bool remove_lock_folder;
    uint32_t error;
  };
  // 81 bytes is one past the longest accepted name. Removing the folder comes last because it
  // would make every later case fail.
  const Case cases[] = {
      {"empty name", "", false, kp::kErrorInvalidName},
      {"81 bytes", std::string(81, 'x'), false, kp::kErrorInvalidName},
      {"no lock folder", kName, true, kp::kErrorPathNotFound},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.remove_lock_folder) fs::remove_all(machine_ / "lock");
    kp::NamedLock lock;
    EXPECT_FALSE(lock.Lock(c.name, 0));
    EXPECT_EQ(kp::LastError(), c.error);
    EXPECT_FALSE(lock.held());
  }
  kp::NamedLock longest;
  fs::create_directory(machine_ / "lock");
  // The folder removed above is made again. Each backslash encodes to three bytes, so 80 of them
  // give a 240-byte file name, which is still accepted.
  EXPECT_TRUE(longest.Lock(std::string(80, '\\'), 0));  // 240 bytes of file name
}

TEST_F(NamedLockTest, MovedLockKeepsItsHold) {
  kp::NamedLock first;
  ASSERT_TRUE(first.Lock(kName, 0));
  // Moving hands the hold over: the moved-from lock reports not held, and the two child probes
  // show the lock stays taken until the new owner unlocks.
  kp::NamedLock second = std::move(first);
  EXPECT_FALSE(first.held());
  EXPECT_TRUE(second.held());
  ChildProcess probe([] {
    kp::NamedLock lock;
    return lock.Lock(kName, 0) ? 1 : 0;
  });
  EXPECT_EQ(probe.Result(), 0);
  second.Unlock();
  ChildProcess again([] {
    kp::NamedLock lock;
    return lock.Lock(kName, 0) ? 1 : 0;
  });
  EXPECT_EQ(again.Result(), 1);
}

}  // namespace
