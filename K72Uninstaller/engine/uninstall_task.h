// The removal tasks' common part: an operation that the uninstaller's worker runs once, writing
// its progress as log texts and a status text to the queue that owns it.
//
//   class HelloTask : public UninstallTask {
//     void Execute() override { Begin(); Log("Hello\t\t\t"); Log("done.\r\n"); End(); }
//   };
//   queue.Enqueue(std::make_unique<HelloTask>());   // the queue owns it from here on
//
// Log() and Status() reach the owner only once the worker has taken the task (before that,
// and for a task run on its own, they go nowhere). The concrete families derive from this class
// and select their operation by a kind number given at construction; an unknown kind does
// nothing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k72::uninstaller {

// The fixed pauses of a removal, in milliseconds. Tests shorten them; the uninstaller uses these.
struct RemovalPauses {
  uint32_t worker_poll_ms = 100;    // between two looks of the worker at an empty queue
  uint32_t after_task_ms = 500;     // after every task
  uint32_t step_ms = 500;           // after a printer purge and around the spooler steps
  uint32_t jobs_open_ms = 100;      // after opening a printer to cancel its jobs
  uint32_t service_poll_ms = 1000;  // between two looks at a spooler in a pending state
};

// Where a task's texts go: the task queue while the task runs.
class TaskOwner {
 public:
  virtual ~TaskOwner() = default;
  virtual void AppendLog(std::string line) = 0;
  virtual void SetStatus(std::string text) = 0;
  virtual const RemovalPauses &pauses() const = 0;
};

// State values of a task.
inline constexpr int32_t kTaskCreated = 0;
inline constexpr int32_t kTaskRunning = 2;
inline constexpr int32_t kTaskDone = 3;

class UninstallTask {
 public:
  virtual ~UninstallTask() = default;
  UninstallTask(const UninstallTask &) = delete;
  UninstallTask &operator=(const UninstallTask &) = delete;

  // Runs the operation of the task's kind: state 2 while it runs, 3 afterwards.
  virtual void Execute() = 0;

  int32_t GetState() const { return state_; }
  // 1 when the task left something that only a restart can finish (a file in use).
  int32_t reboot_needed() const { return reboot_needed_; }

  TaskOwner *owner() const { return owner_; }
  void set_owner(TaskOwner *owner) { owner_ = owner; }

 protected:
  UninstallTask() = default;
  explicit UninstallTask(int32_t state) : state_(state) {}

  void Begin() { state_ = kTaskRunning; }
  void End() { state_ = kTaskDone; }
  void Log(std::string_view text);
  void Status(std::string_view text);
  // Sleeps for one of the owner's pauses (the default pauses without an owner).
  void Pause(uint32_t RemovalPauses::*which) const;
  void SetRebootNeeded() { reboot_needed_ = 1; }

 private:
  TaskOwner *owner_ = nullptr;
  int32_t reboot_needed_ = 0;
  int32_t state_ = kTaskCreated;
};

// The queue's current task while none runs: done from the start, does nothing.
class IdleTask final : public UninstallTask {
 public:
  IdleTask() : UninstallTask(kTaskDone) {}
  void Execute() override {}
};

// printf-style formatting into a string, for the tasks' texts.
std::string Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace k72::uninstaller
