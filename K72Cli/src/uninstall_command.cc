// k72 machine uninstall: removes the K-72 printer driver from the machine as the uninstaller's
// unattended run does: the jobs of every K-72 printer, the printers, the driver, the driver's
// files, the setup information files that name the driver and its registry keys, with the
// spooler stopped around the file and registry steps.
//
//   k72 machine uninstall --all
//   k72 machine uninstall --printer "K-72 Back"    # that printer alone, unless it is the last
//
// The removal log goes to standard output as it is written (lines end in CR LF, as the
// uninstaller writes them); each status text goes to standard error with the tasks done so
// far. Files that were in use are moved aside and deleted by `k72 machine restart`; a hint
// says so at the end.
#include <cstdio>
#include <memory>
#include <string>

#include "commands.h"
#include "engine/console_report.h"
#include "engine/unattended_run.h"
#include "engine/uninstall_targets.h"

namespace k72::cli {
namespace {

namespace un = k72::uninstaller;

struct UninstallOptions {
  bool all = false;
  std::string printer;
};

void Uninstall(const UninstallOptions &options) {
  if (options.all == !options.printer.empty())
    throw CommandError("say what to remove: --all, or --printer NAME");
  RequireMachine();
  if (std::string refused = un::CheckUninstallerAccess(); !refused.empty())
    throw CommandError(refused);
  un::ConsoleReport report(stdout, stderr);
  un::RunOutcome outcome;
  if (options.all) {
    outcome = un::RunCompleteRemoval(report);
  } else {
    bool listed = false;
    outcome = un::RunSelectedRemoval(options.printer, &listed, report);
    if (!listed) {
      std::string known;
      for (const std::string &name : un::ListK72Printers())
        known += (known.empty() ? "" : ", ") + ("'" + Printable(name) + "'");
      throw CommandError("no K-72 printer named '" + Printable(options.printer) + "' (" +
                         (known.empty() ? "there is none" : "K-72 printers: " + known) + ")");
    }
  }
  if (outcome.reboot_needed) report.PrintRestartHint();
}

}  // namespace

void AddMachineUninstallCommand(CLI::App &app) {
  CLI::App *machine = app.get_subcommand("machine");
  CLI::App *uninstall = machine->add_subcommand(
      "uninstall", "Remove the K-72 printer driver: printers, jobs, files, setup files and keys");
  auto options = std::make_shared<UninstallOptions>();
  uninstall->add_flag("--all", options->all,
                      "Remove every K-72 printer and the driver with everything it installed");
  uninstall->add_option("--printer", options->printer,
                        "Remove this K-72 printer only (all of the driver when it is the last)");
  uninstall->callback([options] { Uninstall(*options); });
}

}  // namespace k72::cli
