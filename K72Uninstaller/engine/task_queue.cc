/*
 * Runs removal tasks one at a time on a worker thread. TaskQueue and the worker share a Shared
 * block through a shared_ptr. The worker takes the front task under the timed lock, makes it
 * current and runs it unlocked, then relocks to record its reboot flag and pop it. Because of
 * this, the pending count includes the running task. Shared is each task's owner, so task texts go
 * straight into the queue's log and status.
 */
#include "engine/task_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>

#include "K72Platform/tick.h"

namespace k72::uninstaller {

// What the worker shares with the queue. The worker holds its own reference, so a worker that
// is let go by Stop() never touches freed memory.
struct TaskQueue::Shared final : TaskOwner {
  explicit Shared(RemovalPauses p) : pause_values(p) {}

  // try_lock_for bounds each attempt; LockForever retries in kLockWaitMs slices so that Enqueue
  // and the worker's return after a task never give up.
  bool Lock(uint32_t ms) { return lock.try_lock_for(std::chrono::milliseconds(ms)); }
  void LockForever() {
    while (!Lock(kLockWaitMs)) {
    }
  }

  void AppendLog(std::string line) override {
    if (!Lock(kLockWaitMs)) return;
    log_lines.push_back(std::move(line));
    lock.unlock();
  }
  void SetStatus(std::string text) override {
    if (!Lock(kLockWaitMs)) return;
    status = std::move(text);
    lock.unlock();
  }
  const RemovalPauses &pauses() const override { return pause_values; }

  const RemovalPauses pause_values;
  std::timed_mutex lock;
  std::deque<std::unique_ptr<UninstallTask>> queue;
  std::vector<std::string> log_lines;
  std::string status;
  IdleTask idle;
  // current starts at the idle task and returns to it, and Enqueue rejects null, so current is
  // never null.
  UninstallTask *current = &idle;
  std::atomic<int> stop{0};
  std::atomic<int> reboot_needed{0};

  std::mutex ended_mutex;
  std::condition_variable ended_signal;
  bool ended = false;
};

TaskQueue::TaskQueue(RemovalPauses pauses) : shared_(std::make_shared<Shared>(pauses)) {}

TaskQueue::~TaskQueue() {
  Stop();
}

bool TaskQueue::Start() {
  if (worker_.joinable()) return true;
  // A let-go worker may still be running against shared_, so no second worker is started on it.
  if (let_go_) return false;
  // stop and ended are reset before the thread starts, so a restart after a joined Stop does not
  // see the previous run's flags.
  shared_->stop = 0;
  {
    std::lock_guard<std::mutex> guard(shared_->ended_mutex);
    shared_->ended = false;
  }
  try {
    worker_ = std::thread(&TaskQueue::Work, shared_);
  } catch (const std::system_error &) {
    return false;
  }
  return worker_.joinable();
}

void TaskQueue::Stop() {
  if (!worker_.joinable()) return;
  shared_->stop = 1;
  std::unique_lock<std::mutex> wait(shared_->ended_mutex);
  // The predicate also covers a worker that set ended before this wait began.
  const bool ended = shared_->ended_signal.wait_for(wait, std::chrono::milliseconds(kStopWaitMs),
                                                    [this] { return shared_->ended; });
  wait.unlock();
  if (ended) {
    worker_.join();
  } else {
    // The detached worker holds its own shared_ptr copy, so Shared outlives this TaskQueue.
    worker_.detach();
    let_go_ = true;
  }
}

void TaskQueue::Work(std::shared_ptr<Shared> shared) {
  while (shared->stop == 0) {
    k72::platform::SleepMs(shared->pause_values.worker_poll_ms);
    if (!shared->Lock(kLockWaitMs)) continue;
    // stop is read again under the lock, so a Stop that arrives during the sleep starts no new
    // task.
    if (shared->queue.empty() || shared->stop != 0) {
      shared->lock.unlock();
      continue;
    }
    UninstallTask *task = shared->queue.front().get();
    task->set_owner(shared.get());
    shared->current = task;
    shared->lock.unlock();

    task->Execute();

    k72::platform::SleepMs(shared->pause_values.after_task_ms);
    shared->LockForever();
    if (task->reboot_needed() != 0) shared->reboot_needed = 1;
    shared->current = &shared->idle;
    // The finished task is destroyed only here, after its last texts, which is what lets FollowRun
    // treat a count of 0 as everything collected.
    shared->queue.pop_front();
    shared->lock.unlock();
  }
  std::lock_guard<std::mutex> guard(shared->ended_mutex);
  shared->ended = true;
  shared->ended_signal.notify_all();
}

void TaskQueue::Enqueue(std::unique_ptr<UninstallTask> task) {
  if (!task) return;
  shared_->LockForever();
  shared_->queue.push_back(std::move(task));
  shared_->lock.unlock();
}

int TaskQueue::PendingCount() {
  if (!shared_->Lock(kLockWaitMs)) return 0;
  const int count = static_cast<int>(shared_->queue.size());
  shared_->lock.unlock();
  return count;
}

void TaskQueue::AppendLog(std::string line) {
  shared_->AppendLog(std::move(line));
}

void TaskQueue::SetStatus(std::string text) {
  shared_->SetStatus(std::move(text));
}

std::vector<std::string> TaskQueue::TakeLogLines() {
  std::vector<std::string> lines;
  if (!shared_->Lock(kLockWaitMs)) return lines;
  lines.swap(shared_->log_lines);
  shared_->lock.unlock();
  return lines;
}

std::string TaskQueue::TakeStatus() {
  std::string text;
  if (!shared_->Lock(kLockWaitMs)) return text;
  text.swap(shared_->status);
  shared_->lock.unlock();
  return text;
}

bool TaskQueue::RebootNeeded() const {
  return shared_->reboot_needed != 0;
}

}  // namespace k72::uninstaller
