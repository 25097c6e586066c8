// Restarting the machine (the uninstaller's restart question, `k72 machine restart`): what a
// restart of the original platform does to the machine's files and services. The machine's
// running services stop, the files scheduled for deletion at restart are deleted (nothing of
// ours holds them any more), and the services start again - the spooler always, as at every
// boot, and every other service that ran before.
//
//   MachineRestartReport report = RestartMachine();
//   for (const std::string &path : report.outcome.deleted) ...
#pragma once

#include <string>
#include <vector>

#include "K72Platform/restart.h"

namespace k72::uninstaller {

struct MachineRestartReport {
  k72::platform::RestartOutcome outcome;
  std::vector<std::string> started;          // services running again
  std::vector<std::string> failed_to_start;  // configured, but their start failed
};

MachineRestartReport RestartMachine();

}  // namespace k72::uninstaller
