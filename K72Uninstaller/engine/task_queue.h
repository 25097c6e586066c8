// The uninstaller's task queue: removal tasks run one after another on a worker thread, while
// the caller (the window, or the unattended runner) polls for log lines, the status text, the
// number of tasks still pending and whether a restart is needed.
//
//   TaskQueue queue;
//   queue.Start();
//   queue.Enqueue(std::make_unique<PrinterTask>(PrinterTask::kRemovePrinter, "K-72 Receipt"));
//   while (queue.PendingCount() > 0) {
//     for (const std::string &line : queue.TakeLogLines()) fputs(line.c_str(), stdout);
//     k72::platform::SleepMs(50);
//   }
//
// One lock guards the queue, the log lines, the status text, the current task and the reboot
// flag. Every wait for it is one wait of at most kLockWaitMs, after which the operation gives up
// (pending count 0, a log line or status text dropped, nothing taken) - except Enqueue() and
// the worker's return after a task, which wait until they have it. The worker never holds the
// lock while a task runs. Each task runs whatever became of the ones before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/uninstall_task.h"

namespace k72::uninstaller {

class TaskQueue {
 public:
  static constexpr uint32_t kLockWaitMs = 5000;
  static constexpr uint32_t kStopWaitMs = 5000;

  explicit TaskQueue(RemovalPauses pauses = {});
  // Stops the worker; tasks still queued are not run.
  ~TaskQueue();
  TaskQueue(const TaskQueue &) = delete;
  TaskQueue &operator=(const TaskQueue &) = delete;

  // Starts the worker thread; true when it runs (also when it ran already). False when the
  // thread cannot be made, or after a Stop() that had to let a busy worker go.
  bool Start();
  // Asks the worker to end and waits up to kStopWaitMs. A worker still busy with a long task
  // after that is let go: it finishes that task (its texts are dropped) and runs no other.
  void Stop();

  // Appends a task; the queue owns it from now on. Null is ignored.
  void Enqueue(std::unique_ptr<UninstallTask> task);
  // Tasks in the queue, the running one included; 0 when the lock was not had in time.
  int PendingCount();

  void AppendLog(std::string line);
  void SetStatus(std::string text);
  // Moves out the log lines written since the last take, oldest first.
  std::vector<std::string> TakeLogLines();
  // The status text written last (empty when none was written since the last take).
  std::string TakeStatus();
  // True once a finished task reported that a restart is needed; never cleared.
  bool RebootNeeded() const;

 private:
  struct Shared;
  static void Work(std::shared_ptr<Shared> shared);

  std::shared_ptr<Shared> shared_;
  std::thread worker_;
  bool let_go_ = false;
};

}  // namespace k72::uninstaller
