// k72: the command-line front end of the K-72 suite.
#include <cstdio>
#include <exception>

#include "commands.h"

int main(int argc, char **argv) {
  CLI::App app{"k72 - the K-72 thermal printer suite's command line"};
  // Exactly one top-level command must be given. Without one, parsing throws a CLI::ParseError,
  // which is handled below.
  app.require_subcommand(1);
  k72::cli::SetUpGlobalOptions(app);
  // Each command group registers itself here.
  k72::cli::AddMachineCommands(app);  // before any command that joins the "machine" group
  k72::cli::AddMachineRestartCommand(app);
  k72::cli::AddMachineInstallCommand(app);
  k72::cli::AddMachineUninstallCommand(app);
  k72::cli::AddPrinterCommands(app);
  k72::cli::AddJobsCommand(app);
  k72::cli::AddRegistryCommands(app);
  k72::cli::AddUploadCommands(app);
  k72::cli::AddResetCommand(app);
  k72::cli::AddPrintCommands(app);
  k72::cli::AddPrintoutCommands(app);
  k72::cli::AddStatusCommands(app);
  k72::cli::AddMonitorCommands(app);
  k72::cli::AddVirtualPrinterCommands(app);
  k72::cli::AddSendCommand(app);
  k72::cli::AddSpeedTestCommand(app);
  k72::cli::AddCutterDemoCommand(app);
  k72::cli::AddRenderCommand(app);
  k72::cli::AddPropertiesCommands(app);
  k72::cli::AddTerminalCommand(app);
  // Command callbacks run during parse, so exceptions thrown by a command's work reach these
  // handlers as well as parse errors.
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    return k72::cli::ReportParseError(app, e, argc, argv);
  } catch (const k72::cli::ExitWith &e) {
    // ExitWith carries the exit status a command asks for, and nothing more is printed here.
    return e.code;
  } catch (const k72::cli::UsageError &e) {
    std::fprintf(stderr, "k72: %s\n", e.what());
    // Usage errors exit with kExitUsage. Command failures and any other std::exception are printed
    // the same way and exit with 1.
    return k72::cli::kExitUsage;
  } catch (const k72::cli::CommandError &e) {
    std::fprintf(stderr, "k72: %s\n", e.what());
    return 1;
  } catch (const std::exception &e) {
    std::fprintf(stderr, "k72: %s\n", e.what());
    return 1;
  }
  return 0;
}
