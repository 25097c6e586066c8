// The k72 command's sub-command groups. Each group lives in its own source file and adds its
// sub-commands to the application; main() only wires the groups together.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace k72::cli {

// Thrown by a command's callback for a failure the user must see: main() prints
// "k72: <message>" on standard error and exits with status 1.
class CommandError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Thrown for a usage fault that only the callback can see (a malformed key=value, a value out of
// range): main() prints "k72: <message>" and exits with status 2, as for a parse error.
class UsageError : public CommandError {
 public:
  using CommandError::CommandError;
};
// Thrown by a command that has shown its result and ends with another status than 0 (k72 status
// of a printer that is not ready): main() prints nothing more and exits with code.
class ExitWith : public std::exception {
 public:
  explicit ExitWith(int code) : code(code) {}
  const char *what() const noexcept override { return "exit"; }
  int code;
};
// The documented exit statuses of k72 (k72 --help lists them).
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitNotReady = 3;  // the printer reports a fault, or a job failed
inline constexpr int kExitNoStatus = 4;  // no recent status: monitor stopped or printer silent

// The options every k72 run has: --version, and the help's footer (exit statuses, K72_MACHINE).
void SetUpGlobalOptions(CLI::App &app);
// Reports a parse error of app the way k72 does: help and --version on standard output with
// status 0; any usage fault as one line "k72: ..." naming an unknown command, with status 2.
int ReportParseError(CLI::App &app, const CLI::ParseError &error, int argc, char **argv);

// k72 upload save / inspect: binary upload files of firmware and character sets.
void AddUploadCommands(CLI::App &app);
// k72 reset PRINTER: the printer's hard reset with progress.
void AddResetCommand(CLI::App &app);

// k72 machine init [DIR]: creates (or completes) a machine folder. The group is "machine"; other
// machine sub-commands join it through app.get_subcommand("machine").
void AddMachineCommands(CLI::App &app);
// k72 machine restart: deletes the files scheduled for deletion at restart. Joins the "machine"
// group, so it is added after AddMachineCommands().
void AddMachineRestartCommand(CLI::App &app);
// k72 machine install [--printer NAME --port PORT [--device URI]]...: installs the K-72 driver,
// its tools and SDK, adds the printers and runs the vendor setup. Joins the "machine" group.
void AddMachineInstallCommand(CLI::App &app);
// k72 machine uninstall --all | --printer NAME: the uninstaller's removal without a window.
// Joins the "machine" group.
void AddMachineUninstallCommand(CLI::App &app);
// k72 printer add / list / remove.
void AddPrinterCommands(CLI::App &app);
// k72 jobs PRINTER: the printer's queue.
void AddJobsCommand(CLI::App &app);
// k72 registry dump [KEY].
void AddRegistryCommands(CLI::App &app);
// k72 print PRINTER FILE [--raw] and k72 printers.
void AddPrintCommands(CLI::App &app);
// k72 printout PRINTER firmware|info|feed AMOUNT|charset|wide SET: the self-test printouts.
void AddPrintoutCommands(CLI::App &app);
// k72 status, job, queue, version.
void AddStatusCommands(CLI::App &app);
// k72 properties show / set / get: a printer's settings record as key=value lines or as its
// checked properties text.
void AddPropertiesCommands(CLI::App &app);
// k72 monitor start / stop / status: the port monitor K72PM as the machine's spooler service.
void AddMonitorCommands(CLI::App &app);
// Makes the port monitor K72PM (found next to k72 or in the build) the machine's "spooler"
// service, with arguments after "--service spooler"; the program's path. Does not start it.
std::filesystem::path ConfigurePortMonitorService(const std::vector<std::string> &arguments);
// k72 virtual-printer start / stop / status / address: a virtual printer for the machine.
void AddVirtualPrinterCommands(CLI::App &app);
// k72 send PRINTER (--hex BYTES | FILE) [--read N]: direct I/O through the port monitor.
void AddSendCommand(CLI::App &app);
// k72 speed-test PRINTER --speed MM_S --length CM --ticket standard|typical|full.
void AddSpeedTestCommand(CLI::App &app);
// k72 cutter-demo PRINTER [--cut N] [--count N --interval S]: the cutter demo's tickets,
// each followed to the printer's confirmation.
void AddCutterDemoCommand(CLI::App &app);
// k72 terminal PRINTER: the print terminal on a text console (coded command text, user
// commands, print files, what the printer answers).
void AddTerminalCommand(CLI::App &app);
// k72 render [FILE] [--text|--image|--qr ...] -o ticket.png: tickets drawn without a printer.
void AddRenderCommand(CLI::App &app);

// Throws CommandError (naming the folder and what to do) unless the machine at MachineRoot()
// exists and its registry opens.
void RequireMachine();
// A platform error code in words, for one-line messages.
std::string DescribeError(uint32_t code);
// text with control characters shown as '?', so that a name from the user or the machine
// cannot break a one-line message or drive the terminal.
std::string Printable(const std::string &text);
// text as Printable() shows it, in single quotes: 'K-72 Receipt'.
std::string Quote(const std::string &text);
// Throws CommandError "what: <the thread's last platform error in words>".
[[noreturn]] void ThrowLastError(const std::string &what);

}  // namespace k72::cli
