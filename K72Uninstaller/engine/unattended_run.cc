#include "engine/unattended_run.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "K72Platform/machine.h"
#include "K72Platform/tick.h"
#include "engine/uninstall_targets.h"

namespace k72::uninstaller {

namespace kp = k72::platform;

namespace {

void StartOrThrow(TaskQueue &queue) {
  if (!queue.Start()) throw std::runtime_error("cannot start the removal's worker thread");
}

}  // namespace

std::string CheckUninstallerAccess() {
  const std::filesystem::path root = kp::MachineRoot();
  // A machine folder the caller may not enter is someone else's installation: say so before
  // the machine check reports its files as unreadable.
  std::error_code ec;
  if (std::filesystem::is_directory(root, ec) && ::access(root.c_str(), R_OK | W_OK | X_OK) != 0)
    return std::string(kAdministratorsOnly);
  if (kp::MachineStatus status = kp::CheckMachine(root); !status) return status.message;
  const std::filesystem::path registry = kp::MachinePath(root, kp::kRegistryFile);
  if (::access(root.c_str(), W_OK | X_OK) != 0 || ::access(registry.c_str(), R_OK | W_OK) != 0)
    return std::string(kAdministratorsOnly);
  return {};
}

RunOutcome FollowRun(TaskQueue &queue, int total, RunObserver &observer, uint32_t poll_ms) {
  RunOutcome outcome;
  outcome.total = total;
  for (;;) {
    // The count first: a task leaves the queue only after its last text, so once the count
    // reads 0 the takes below hold everything.
    const int pending = queue.PendingCount();
    for (const std::string &line : queue.TakeLogLines()) observer.OnLog(line);
    if (std::string status = queue.TakeStatus(); !status.empty())
      observer.OnStatus(status, std::max(0, total - pending), total);
    if (pending == 0) break;
    kp::SleepMs(poll_ms);
  }
  outcome.reboot_needed = queue.RebootNeeded();
  return outcome;
}

RunOutcome RunCompleteRemoval(RunObserver &observer, const RemovalPauses &pauses) {
  TaskQueue queue(pauses);
  StartOrThrow(queue);
  const int total = QueueCompleteRemoval(queue, ListK72Printers());
  return FollowRun(queue, total, observer);
}

RunOutcome RunSelectedRemoval(const std::string &name, bool *listed, RunObserver &observer,
                              const RemovalPauses &pauses) {
  const std::vector<std::string> printers = ListK72Printers();
  const auto found = std::find(printers.begin(), printers.end(), name);
  if (listed != nullptr) *listed = found != printers.end();
  if (found == printers.end()) return {};
  TaskQueue queue(pauses);
  StartOrThrow(queue);
  const int total =
      QueueSelectedRemoval(queue, printers, static_cast<size_t>(found - printers.begin()));
  return FollowRun(queue, total, observer);
}

}  // namespace k72::uninstaller
