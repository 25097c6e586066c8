#include "engine/task_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "K72Platform/tick.h"
#include "engine_test_support.h"

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A task that logs its name, may ask for a restart, and may wait on a gate before it ends.
class NamedTask : public UninstallTask {
 public:
  NamedTask(std::string name, bool reboot = false, std::atomic<bool> *gate = nullptr,
            std::atomic<int> *ran = nullptr)
      : name_(std::move(name)), reboot_(reboot), gate_(gate), ran_(ran) {}
  void Execute() override {
    Begin();
    Status("Running " + name_);
    Log(name_ + ":\r\n");
    while (gate_ != nullptr && !gate_->load()) k72::platform::SleepMs(5);
    if (reboot_) SetRebootNeeded();
    Log("done.\r\n");
    if (ran_ != nullptr) ++*ran_;
    End();
  }

 private:
  std::string name_;
  bool reboot_;
  std::atomic<bool> *gate_;
  std::atomic<int> *ran_;
};

// Polls until the queue is empty (at most 10 s); the log lines taken on the way.
std::string Drain(TaskQueue &queue) {
  std::string log;
  const auto end = Clock::now() + milliseconds(10000);
  for (;;) {
    const int pending = queue.PendingCount();
    for (const std::string &line : queue.TakeLogLines()) log += line;
    if (pending == 0 || Clock::now() > end) break;
    k72::platform::SleepMs(2);
  }
  return log;
}

TEST(TaskQueueTest, RunsTasksInOrderAndCountsTheRunningOne) {
  TaskQueue queue(FastPauses());
  std::atomic<bool> gate{false};
  queue.Enqueue(std::make_unique<NamedTask>("one", false, &gate));
  queue.Enqueue(std::make_unique<NamedTask>("two"));
  queue.Enqueue(nullptr);  // ignored
  EXPECT_EQ(queue.PendingCount(), 2);
  EXPECT_TRUE(queue.TakeLogLines().empty());
  ASSERT_TRUE(queue.Start());
  EXPECT_TRUE(queue.Start());  // once is enough

  // The first task runs and stays counted until it ends.
  const auto end = Clock::now() + milliseconds(5000);
  while (queue.TakeStatus() != "Running one" && Clock::now() < end) k72::platform::SleepMs(2);
  EXPECT_EQ(queue.PendingCount(), 2);
  EXPECT_EQ(queue.TakeStatus(), "");  // a take empties it
  gate = true;
  EXPECT_EQ(Drain(queue), "one:\r\ndone.\r\ntwo:\r\ndone.\r\n");
  EXPECT_EQ(queue.TakeStatus(), "Running two");
  EXPECT_FALSE(queue.RebootNeeded());
}

TEST(TaskQueueTest, RebootFlagStaysOnceATaskSetIt) {
  TaskQueue queue(FastPauses());
  ASSERT_TRUE(queue.Start());
  queue.Enqueue(std::make_unique<NamedTask>("moved", true));
  Drain(queue);
  EXPECT_TRUE(queue.RebootNeeded());
  queue.Enqueue(std::make_unique<NamedTask>("plain"));
  EXPECT_EQ(Drain(queue), "plain:\r\ndone.\r\n");
  EXPECT_TRUE(queue.RebootNeeded());
}

TEST(TaskQueueTest, EveryTaskRunsWhateverTheOnesBeforeDid) {
  TempMachine machine;
  TaskQueue queue(FastPauses());
  ASSERT_TRUE(queue.Start());
  std::atomic<int> ran{0};
  queue.Enqueue(std::make_unique<NamedTask>("a", false, nullptr, &ran));
  // A task that fails (no such printer) between two others.
  class Failing : public UninstallTask {
    void Execute() override {
      Begin();
      Log("failed !\r\n");
      End();
    }
  };
  queue.Enqueue(std::make_unique<Failing>());
  queue.Enqueue(std::make_unique<NamedTask>("b", false, nullptr, &ran));
  EXPECT_EQ(Drain(queue), "a:\r\ndone.\r\nfailed !\r\nb:\r\ndone.\r\n");
  EXPECT_EQ(ran, 2);
}

TEST(TaskQueueTest, StoppingLeavesQueuedTasksUnrun) {
  std::atomic<int> ran{0};
  std::atomic<bool> gate{false};
  {
    TaskQueue queue(FastPauses());
    ASSERT_TRUE(queue.Start());
    queue.Enqueue(std::make_unique<NamedTask>("first", false, &gate, &ran));
    queue.Enqueue(std::make_unique<NamedTask>("second", false, nullptr, &ran));
    const auto end = Clock::now() + milliseconds(5000);
    while (queue.TakeStatus().empty() && Clock::now() < end) k72::platform::SleepMs(2);
    std::thread opener([&] {
      k72::platform::SleepMs(50);
      gate = true;
    });
    queue.Stop();  // the running task ends, the next one never starts
    opener.join();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(queue.PendingCount(), 1);
  }
  EXPECT_EQ(ran, 1);
}

TEST(TaskQueueTest, AWorkerBusyLongerThanTheStopWaitIsLetGo) {
  std::atomic<int> ran{0};
  std::atomic<bool> gate{false};
  auto queue = std::make_unique<TaskQueue>(FastPauses());
  ASSERT_TRUE(queue->Start());
  queue->Enqueue(std::make_unique<NamedTask>("long", false, &gate, &ran));
  queue->Enqueue(std::make_unique<NamedTask>("never", false, nullptr, &ran));
  while (queue->TakeStatus().empty()) k72::platform::SleepMs(2);
  const auto before = Clock::now();
  queue->Stop();
  const auto waited = std::chrono::duration_cast<milliseconds>(Clock::now() - before).count();
  EXPECT_GE(waited, 4900);
  EXPECT_LT(waited, 8000);
  EXPECT_FALSE(queue->Start());  // a let-go worker is not joined by a second one
  queue.reset();                 // the queue goes while its worker still runs
  gate = true;
  for (int i = 0; i < 500 && ran == 0; ++i) k72::platform::SleepMs(2);
  k72::platform::SleepMs(50);
  EXPECT_EQ(ran, 1);
}

TEST(TaskQueueTest, TheRealPausesFrameEveryTask) {
  TaskQueue queue;  // 100 ms before taking a task, 500 ms after it
  ASSERT_TRUE(queue.Start());
  const auto before = Clock::now();
  queue.Enqueue(std::make_unique<NamedTask>("one"));
  Drain(queue);
  const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - before).count();
  EXPECT_GE(took, 500);
  EXPECT_LT(took, 2000);
}

}  // namespace
}  // namespace k72::uninstaller
