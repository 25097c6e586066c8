/*
 * Tests the toolbox locks: K72LocalMutex, a recursive mutex within one process, and K72GlobalLock,
 * a lock shared between processes that needs the machine directory set up by TempMachine. Timing
 * is checked with sleeps and with nanosecond stamps that child processes send back through
 * ChildProcess; HoldingProcess keeps the global lock in another process. The last test forks eight
 * processes that do read-modify-write on one printer's status record under the global lock.
 * TearDown resets the wait limit, which the children inherit.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "K72Platform/named_lock.h"
#include "K72Platform/spooler.h"
#include "K72TB.h"
#include "temp_machine.h"
#include "test_printers.h"
#include "test_processes.h"

namespace kp = k72::platform;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

// The holder enters twice, so after one leave the other thread must still be blocked; only the
// second leave lets it in. The 50 ms sleeps give the other thread time to try; they cannot prove
// that it waited, but they do show a lock that let it in too early.
TEST(LocalMutexTest, RecursiveForItsThreadExclusiveForOthers) {
  K72LocalMutex *mutex = K72Tb_MxCreateLocMutex();
  ASSERT_NE(mutex, nullptr);
  K72Tb_MxEnterLocMutex(mutex);
  K72Tb_MxEnterLocMutex(mutex);  // the holder enters again

  std::atomic<bool> entered{false};
  std::thread other([&] {
    K72Tb_MxEnterLocMutex(mutex);
    entered = true;
    K72Tb_MxLeaveLocMutex(mutex);
  });
  std::this_thread::sleep_for(milliseconds(50));
  K72Tb_MxLeaveLocMutex(mutex);
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(entered);  // one hold is left
  K72Tb_MxLeaveLocMutex(mutex);
  other.join();
  EXPECT_TRUE(entered);
  K72Tb_MxDestroyLocMutex(mutex);
}

// 4 threads times 10000 nested increments gives 40000; the read and the write are separate steps,
// so a missed exclusion would lose counts.
TEST(LocalMutexTest, ThreadsCountUnderTheLockWithoutLosingAny) {
  K72LocalMutex *mutex = K72Tb_MxCreateLocMutex();
  ASSERT_NE(mutex, nullptr);
  int counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) {
        K72Tb_MxEnterLocMutex(mutex);
        K72Tb_MxEnterLocMutex(mutex);
        // Reading into seen and then writing seen + 1 widens the window in which an unguarded
        // thread could overwrite another's count.
        const int seen = counter;
        counter = seen + 1;
        K72Tb_MxLeaveLocMutex(mutex);
        K72Tb_MxLeaveLocMutex(mutex);
      }
    });
  }
  for (std::thread &t : threads) t.join();
  EXPECT_EQ(counter, 40000);
  K72Tb_MxDestroyLocMutex(mutex);
}

// Null handles are accepted by all three calls; a destroy while the mutex is held and waited for
// leaves it usable, and a later destroy on the free mutex releases it.
TEST(LocalMutexTest, NullAndMisuseAreHarmless) {
  K72Tb_MxDestroyLocMutex(nullptr);
  K72Tb_MxEnterLocMutex(nullptr);
  K72Tb_MxLeaveLocMutex(nullptr);

  K72LocalMutex *mutex = K72Tb_MxCreateLocMutex();
  ASSERT_NE(mutex, nullptr);
  K72Tb_MxLeaveLocMutex(mutex);  // a leave too many does not unlock anything later
  K72Tb_MxEnterLocMutex(mutex);
  std::atomic<bool> entered{false};
  std::thread other([&] {
    K72Tb_MxLeaveLocMutex(mutex);  // not the holder: ignored
    K72Tb_MxEnterLocMutex(mutex);
    entered = true;
    K72Tb_MxLeaveLocMutex(mutex);
  });
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_FALSE(entered);
  K72Tb_MxDestroyLocMutex(mutex);  // held and waited for: left in place, still usable
  K72Tb_MxLeaveLocMutex(mutex);
  other.join();
  EXPECT_TRUE(entered);
  K72Tb_MxDestroyLocMutex(mutex);  // free now: released
}

class GlobalLockTest : public ::testing::Test {
 protected:
  // Undoes the shortened wait limit so that it does not carry into the next test.
  void TearDown() override { kp::SetNamedLockWaitLimitForTesting(0); }
  TempMachine machine_;
};

// The first lock is still held after the inner lock and unlock. The child blocks on it; it must
// get the lock no earlier than the release and within 200 ms of it, which shows that a waiter is
// woken rather than polling at long intervals.
TEST_F(GlobalLockTest, SecondProcessGetsTheLockAsSoonAsTheFirstUnlocks) {
  K72GlobalLock *lock = K72Tb_MxLockGblMutex();
  ASSERT_NE(lock, nullptr);
  K72GlobalLock *again = K72Tb_MxLockGblMutex();  // the owning thread takes it again at once
  ASSERT_NE(again, nullptr);
  K72Tb_MxUnlockGblMutex(again);

  ChildProcess waiter([] {
    K72GlobalLock *mine = K72Tb_MxLockGblMutex();
    const int64_t at = NowNs();
    K72Tb_MxUnlockGblMutex(mine);
    // -1 tells the parent that the child never got the lock, which ASSERT_GT catches.
    return mine != nullptr ? at : -1;
  });
  std::this_thread::sleep_for(milliseconds(300));
  const int64_t released = NowNs();
  K72Tb_MxUnlockGblMutex(lock);
  const int64_t acquired = waiter.Result();
  ASSERT_GT(acquired, 0);
  EXPECT_GE(acquired, released);
  EXPECT_LT(acquired - released, 200'000'000);
  // Unlocking null must do nothing.
  K72Tb_MxUnlockGblMutex(nullptr);
}

TEST_F(GlobalLockTest, KilledHolderFreesTheLockAndAKeptOneMakesTheWaiterGiveUp) {
  HoldingProcess holder(
      [](const HoldingProcess::Held &held) { held(K72Tb_MxLockGblMutex() != nullptr); });
  ASSERT_TRUE(holder.holding());

  // The 10000 ms wait, shortened for the test (the children inherit the setting).
  kp::SetNamedLockWaitLimitForTesting(200);
  // The waiter must give up with null after the 200 ms limit; it returns -1 if it was wrongly
  // given the lock. The upper bound of 5 s shows that the short limit was used.
  ChildProcess waiter([] {
    const int64_t start = NowNs();
    K72GlobalLock *lock = K72Tb_MxLockGblMutex();
    if (lock != nullptr) return int64_t{-1};
    return NowNs() - start;
  });
  const int64_t waited = waiter.Result();
  EXPECT_GE(waited, 200'000'000);
  EXPECT_LT(waited, 5'000'000'000);

  // Once the holder is gone, the lock must be free for this process within 100 ms, with no wait
  // for any limit.
  holder.Release();
  const auto start = Clock::now();
  K72GlobalLock *lock = K72Tb_MxLockGblMutex();
  EXPECT_NE(lock, nullptr);
  EXPECT_LT(Clock::now() - start, milliseconds(100));
  K72Tb_MxUnlockGblMutex(lock);
}

// With K72_MACHINE pointing at a directory that does not exist there is no lock; the variable is
// then set back to the fixture's machine root for later steps.
TEST_F(GlobalLockTest, NoMachineNoLock) {
  ::setenv("K72_MACHINE", (machine_.root() / "missing").c_str(), 1);
  EXPECT_EQ(K72Tb_MxLockGblMutex(), nullptr);
  ::setenv("K72_MACHINE", machine_.root().c_str(), 1);
}

// Eight processes each make 200 locked read-modify-write increments of one status record field
// through the printer's data; none may be lost.
TEST_F(GlobalLockTest, LockedIncrementsOfTheStatusRecordFromEightProcessesLoseNothing) {
  // 8 processes times 200 increments must leave driverValue160 at 1600, and each process p brings
  // its own jobStatus[p] to 200; every lost update shows as a shortfall.
  constexpr const char *kPrinter = "K-72 Race";
  constexpr int kProcesses = 8;
  constexpr int kIncrements = 200;
  ASSERT_TRUE(AddTestPrinter({.name = kPrinter}));

  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    // Each child calls _exit, so it skips the test framework's exit handlers; exit code 100 means
    // the printer did not open, and 0 to 99 is the capped count of failed steps.
    const pid_t pid = ::fork();
    if (pid == 0) {
      int failures = 0;
      K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
      if (printer == nullptr) ::_exit(100);
      for (int i = 0; i < kIncrements; ++i) {
        K72GlobalLock *lock = K72Tb_MxLockGblMutex();
        K72PrinterStatus status;
        // Reading takes flags 1, 0 and writing back takes 0, 1; both happen while the global lock
        // is held. That lock is what keeps another process from storing a record between the two.
        if (lock == nullptr || !K72Tb_RdPrinterStatus(printer, &status, sizeof status, 1, 0)) {
          ++failures;
        } else {
          status.driverValue160 += 1;
          status.jobStatus[p] += 1;
          if (!K72Tb_RdPrinterStatus(printer, &status, sizeof status, 0, 1)) ++failures;
        }
        // Runs even when the lock was not taken; unlocking null does nothing.
        K72Tb_MxUnlockGblMutex(lock);
      }
      kp::ClosePrinter(printer);
      ::_exit(failures > 99 ? 99 : failures);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "failed steps in process " << pid;
  }

  // A fresh handle in the parent reads the totals that the children stored.
  K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  ASSERT_NE(printer, nullptr);
  K72PrinterStatus status;
  ASSERT_EQ(K72Tb_RdPrinterStatus(printer, &status, sizeof status, 1, 0), 1);
  EXPECT_EQ(status.driverValue160, static_cast<uint32_t>(kProcesses * kIncrements));
  for (int p = 0; p < kProcesses; ++p)
    EXPECT_EQ(status.jobStatus[p], static_cast<uint32_t>(kIncrements)) << p;
  kp::ClosePrinter(printer);
}

}  // namespace
