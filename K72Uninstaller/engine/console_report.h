// A removal shown on a terminal: the log texts go to one stream byte for byte (with their own
// CR LF line breaks), each status text to another as one line with the run's progress.
//
//   ConsoleReport report(stdout, stderr);
//   RunOutcome outcome = RunCompleteRemoval(report);
//   if (outcome.reboot_needed) report.PrintRestartHint();
//
//   stdout: Printer K-72 Receipt:\r\nOpen Printer\t\t\tdone.\r\nCounting jobs\t\t\t...
//   stderr: [0/8] Deleting jobs for printer K-72 Receipt ...
#pragma once

#include <cstdio>
#include <string>

#include "engine/unattended_run.h"

namespace k72::uninstaller {

// The hint after a run that left files for the next restart.
inline constexpr std::string_view kRestartHint =
    "To complete the uninstallation the machine has to be restarted: run 'k72 machine "
    "restart'.\n";

class ConsoleReport : public RunObserver {
 public:
  ConsoleReport(std::FILE *log, std::FILE *status) : log_(log), status_(status) {}

  void OnLog(const std::string &line) override;
  void OnStatus(const std::string &text, int done, int total) override;
  // Writes kRestartHint to the log stream, on a line of its own.
  void PrintRestartHint();

 private:
  std::FILE *log_;
  std::FILE *status_;
};

}  // namespace k72::uninstaller
