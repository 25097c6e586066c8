// k72 machine restart: does what a restart of the machine does to its files and services, as
// the uninstaller's restart does. The running services stop; files that were in use when a
// program wanted them gone (the uninstaller's driver files, for one) were scheduled for deletion
// at the next restart and are deleted now; the services start again. Files still in use by
// another program stay on the list for the next restart.
//
//   k72 machine restart
//   deleted /srv/k72/WINDOWS/system32/K72TB.dll.delete
//   restart: 1 deleted, 0 already gone, 0 kept for the next restart
//   started spooler
#include <cstdio>
#include <string>

#include "K72Platform/last_error.h"
#include "K72Platform/restart.h"
#include "commands.h"
#include "engine/machine_restart.h"

namespace k72::cli {
namespace {

namespace kp = k72::platform;

std::string Reason(uint32_t code) {
  switch (code) {
    case kp::kErrorSharingViolation:
      return "still open in a program";
    case kp::kErrorAccessDenied:
      return "still loaded by a program, or no permission";
    case kp::kErrorDirNotEmpty:
      return "the folder is not empty";
    default:
      return DescribeError(code);
  }
}

}  // namespace

void AddMachineRestartCommand(CLI::App &app) {
  CLI::App *machine = app.get_subcommand("machine");
  CLI::App *restart = machine->add_subcommand(
      "restart",
      "Restart the machine's services and delete the files scheduled for deletion at restart");
  restart->callback([] {
    RequireMachine();
    const k72::uninstaller::MachineRestartReport report = k72::uninstaller::RestartMachine();
    const kp::RestartOutcome &outcome = report.outcome;
    for (const std::string &path : outcome.deleted) std::printf("deleted %s\n", path.c_str());
    for (const std::string &path : outcome.missing) std::printf("already gone %s\n", path.c_str());
    for (const kp::RestartOutcome::Failure &kept : outcome.kept)
      std::printf("kept %s: %s\n", kept.path.c_str(), Reason(kept.error).c_str());
    std::printf("restart: %zu deleted, %zu already gone, %zu kept for the next restart\n",
                outcome.deleted.size(), outcome.missing.size(), outcome.kept.size());
    for (const std::string &name : report.started) std::printf("started %s\n", name.c_str());
    for (const std::string &name : report.failed_to_start)
      std::printf("could not start %s\n", name.c_str());
    std::fflush(stdout);
    if (!outcome.list_written)
      throw CommandError("the list of files to delete at restart could not be rewritten");
    if (!report.failed_to_start.empty())
      throw CommandError("a service that ran before the restart could not be started again");
    if (!outcome.kept.empty()) {
      throw CommandError(std::to_string(outcome.kept.size()) +
                         " scheduled file(s) could not be deleted yet and stay scheduled");
    }
  });
}

}  // namespace k72::cli
