// Running a removal without a window: the uninstaller's "/all" run and `k72 machine uninstall`.
// The caller gets the log lines and status texts as the worker writes them, the way the window
// shows them, and learns at the end whether a restart is needed.
//
//   class Printer : public RunObserver {
//     void OnLog(const std::string &line) override { fputs(line.c_str(), stdout); }
//     void OnStatus(const std::string &text, int done, int total) override { ... }
//   } printer;
//   if (std::string refused = CheckUninstallerAccess(); refused.empty())
//     RunOutcome outcome = RunCompleteRemoval(printer);
#pragma once

#include <string>

#include "engine/task_queue.h"

namespace k72::uninstaller {

// The period of the poll that collects the worker's texts.
inline constexpr uint32_t kPollMs = 50;

// The message when the machine may not be changed by the caller.
inline constexpr std::string_view kAdministratorsOnly =
    "This tool can only be run by administrators !";

class RunObserver {
 public:
  virtual ~RunObserver() = default;
  // One log text, with its own line breaks, in the order written.
  virtual void OnLog(const std::string &line) = 0;
  // A new status text; done of total tasks are finished.
  virtual void OnStatus(const std::string &text, int done, int total) = 0;
};

struct RunOutcome {
  int total = 0;               // tasks queued
  bool reboot_needed = false;  // a file could only be moved aside
};

// Empty when the removal may run; otherwise why not: the machine's own message when there is
// no usable machine, kAdministratorsOnly when the caller may not change it.
std::string CheckUninstallerAccess();

// Polls queue every poll_ms (the pending count, the log lines, the status text) until no
// task is pending, handing what it collects to observer.
RunOutcome FollowRun(TaskQueue &queue, int total, RunObserver &observer,
                     uint32_t poll_ms = kPollMs);

// Lists the K-72 printers, queues the complete removal (2n + 6 tasks) and follows it to its end.
// Throws std::runtime_error when the worker thread cannot be started (nothing is removed then).
RunOutcome RunCompleteRemoval(RunObserver &observer, const RemovalPauses &pauses = {});

// Removes the K-72 printer called name (exactly as listed): the complete removal when it is the
// only one, else that printer alone. *listed is false (and nothing runs) when no K-72 printer
// has that name.
RunOutcome RunSelectedRemoval(const std::string &name, bool *listed, RunObserver &observer,
                              const RemovalPauses &pauses = {});

}  // namespace k72::uninstaller
