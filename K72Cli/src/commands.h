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

// k72 upload save / inspect: binary upload files of firmware and character sets.
void AddUploadCommands(CLI::App &app);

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
// k72 status, job, queue, properties get/set, version.
void AddStatusCommands(CLI::App &app);
// k72 monitor start / stop / status: the port monitor K72PM as the machine's spooler service.
void AddMonitorCommands(CLI::App &app);
// Makes the port monitor K72PM (found next to k72 or in the build) the machine's "spooler"
// service, with arguments after "--service spooler"; the program's path. Does not start it.
std::filesystem::path ConfigurePortMonitorService(const std::vector<std::string> &arguments);
// k72 virtual-printer start / stop / status / address: a virtual printer for the machine.
void AddVirtualPrinterCommands(CLI::App &app);
// k72 send PRINTER (--hex BYTES | FILE) [--read N]: direct I/O through the port monitor.
void AddSendCommand(CLI::App &app);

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
