// K72Uninstaller: removes the K-72 printer driver from the machine (K72_MACHINE): every K-72
// printer with its jobs, the driver, its files, the setup information files that installed it
// and its registry keys.
//
//   K72Uninstaller                 the window: choose a printer or everything, watch the log
//   K72Uninstaller /all            the complete removal at once and without questions
//   K72Uninstaller --screenshot F  (and --describe) see K72ToolWindow
//
// "/all" is recognised by the command line's first four characters (case counts). With a
// display it runs in the window, which closes by itself at the end. Without one the log goes to
// standard output as the removal writes it and the status texts to standard error; a restart
// hint follows the log when files in use could only be moved aside (`k72 machine restart`
// deletes them).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

#include "K72ToolWindow/tool_app.h"
#include "core/uninstaller_window.h"
#include "engine/console_report.h"
#include "engine/unattended_run.h"
#include "src/uninstaller_dialog.h"

namespace {

namespace tw = k72::toolwindow;
namespace un = k72::uninstaller;

bool HasDisplay() {
  for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char *value = std::getenv(name);
    if (value != nullptr && *value != '\0') return true;
  }
  return false;
}

int RunOnConsole() {
  if (std::string refused = un::CheckUninstallerAccess(); !refused.empty()) {
    std::fprintf(stderr, "K72Uninstaller: %s\n", refused.c_str());
    return 1;
  }
  un::ConsoleReport report(stdout, stderr);
  const un::RunOutcome outcome = un::RunCompleteRemoval(report);
  if (outcome.reboot_needed) report.PrintRestartHint();
  return 0;
}

int Run(int argc, char **argv) {
  const tw::ToolOptions options = tw::ParseToolOptions(argc, argv);
  const bool unattended = un::UninstallerWindow::IsUnattended(options.arguments.command_line);
  if (!options.arguments.screenshot && !HasDisplay()) {
    if (unattended) return RunOnConsole();
    std::fprintf(stderr,
                 "K72Uninstaller: no display to show the window on; run 'K72Uninstaller /all' "
                 "to remove the K-72 printer driver and all its printers without questions\n");
    return 2;
  }
  return tw::RunToolApplication(
      argc, argv, {.program = "K72Uninstaller"},
      [unattended](const tw::ToolArguments &args) -> std::unique_ptr<QDialog> {
        // A screenshot or description never starts a removal.
        auto dialog = std::make_unique<un::UninstallerDialog>(un::UninstallerEnvironment::Machine(),
                                                              unattended && !args.screenshot);
        if (!dialog->Initialise()) return nullptr;
        return dialog;
      });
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
