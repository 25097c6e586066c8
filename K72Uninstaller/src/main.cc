// K72Uninstaller: removes the K-72 printer driver from the machine (K72_MACHINE): every K-72
// printer with its jobs, the driver, its files, the setup information files that installed it
// and its registry keys.
//
//   K72Uninstaller /all
//
// "/all" runs the complete removal at once and without questions (the command line's first four
// characters decide; case counts). The log goes to standard output as the removal writes it,
// the status texts to standard error. A restart hint follows the log when files in use could
// only be moved aside; `k72 machine restart` deletes them.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/console_report.h"
#include "engine/unattended_run.h"

namespace {

namespace un = k72::uninstaller;

// The command line after the program name, as one text.
std::string CommandLine(int argc, char **argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

int Run(int argc, char **argv) {
  const std::string command_line = CommandLine(argc, argv);
  if (command_line.compare(0, 4, "/all") != 0) {
    std::fprintf(stderr,
                 "K72Uninstaller: this build has no window; run 'K72Uninstaller /all' to remove "
                 "the K-72 printer driver and all its printers without questions\n");
    return 2;
  }
  if (std::string refused = un::CheckUninstallerAccess(); !refused.empty()) {
    std::fprintf(stderr, "K72Uninstaller: %s\n", refused.c_str());
    return 1;
  }
  un::ConsoleReport report(stdout, stderr);
  const un::RunOutcome outcome = un::RunCompleteRemoval(report);
  if (outcome.reboot_needed) report.PrintRestartHint();
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception &e) {
    std::fprintf(stderr, "K72Uninstaller: %s\n", e.what());
    return 1;
  }
}
