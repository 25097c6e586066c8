// k72 machine init [DIR]: creates a machine folder (registry, spool, pipes, locks and the
// Windows-named folders) or completes one; running it again changes nothing stored.
//
//   k72 machine init /srv/k72      # then: export K72_MACHINE=/srv/k72
//   k72 machine init               # the machine of $K72_MACHINE, else ~/.local/state/k72/machine
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/registry.h"
#include "K72Platform/spooler_cups.h"
#include "commands.h"
#include "machine_spooler.h"

namespace k72::cli {

namespace kp = k72::platform;

std::string DescribeError(uint32_t code) {
  switch (code) {
    case kp::kErrorBadDb:
      return "the machine's registry.db is damaged or not a K-72 registry (it was left as it is)";
    case kp::kErrorBusy:
      return "the machine's registry stayed busy (another program held it too long); try again";
    case kp::kErrorAccessDenied:
      return "access denied";
    case kp::kErrorDiskFull:
      return "no space left on the device (the disk is full)";
    case kp::kErrorCantWrite:
      return "the machine's registry cannot be written";
    case kp::kErrorNotEnoughMemory:
      return "out of memory";
    case kp::kErrorInvalidPrinterName:
      return "the printer name is not allowed (a CUPS queue name is printable ASCII without "
             "blanks, slashes, quotes or '#')";
    case kp::kErrorUnknownPort:
      return "unknown port (on a CUPS machine: or the scheduler lacks the k72 backend program)";
    case kp::kErrorSpoolerUnavailable:
      return "the CUPS scheduler does not answer (is cupsd running, and is --server right?)";
    default:
      return "platform error " + std::to_string(code);
  }
}

std::string Printable(const std::string &text) {
  std::string shown = text;
  for (char &c : shown) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) c = '?';
  }
  return shown;
}

std::string Quote(const std::string &text) {
  return "'" + Printable(text) + "'";
}

void ThrowLastError(const std::string &what) {
  throw CommandError(what + ": " + DescribeError(kp::LastError()));
}

void RequireMachine() {
  const std::filesystem::path root = kp::MachineRoot();
  if (kp::MachineStatus status = kp::CheckMachine(root); !status)
    throw CommandError(status.message);
  uint32_t error = 0;
  if (!kp::Registry::ForMachine(root, &error))
    throw CommandError("cannot use the machine at '" + root.string() +
                       "': " + DescribeError(error));
}

void AddMachineCommands(CLI::App &app) {
  CLI::App *machine = app.add_subcommand("machine", "Set up and look after the machine folder");
  machine->require_subcommand(1);

  CLI::App *init = machine->add_subcommand(
      "init", "Create a K-72 machine folder, or complete one; safe to run again");
  auto dir = std::make_shared<std::string>();
  init->add_option("DIR", *dir,
                   "The machine folder (default: $K72_MACHINE, else "
                   "$XDG_STATE_HOME/k72/machine or ~/.local/state/k72/machine)");
  auto spooler = std::make_shared<std::string>();
  auto server = std::make_shared<std::string>();
  init->add_option("--spooler", *spooler,
                   "Print through the machine's own spooler (local, the default for a new "
                   "machine) or through a CUPS scheduler (cups)")
      ->check(CLI::IsMember({"local", "cups"}));
  init->add_option("--server", *server,
                   "With --spooler cups: the scheduler's socket path or HOST[:PORT] (default: "
                   "$CUPS_SERVER, else the system's scheduler)");
  init->callback([dir, spooler, server] {
    const std::filesystem::path current = kp::MachineRoot();
    const std::filesystem::path root = dir->empty() ? current : std::filesystem::path(*dir);
    bool created = false;
    size_t tightened = 0;
    kp::MachineStatus made = kp::InitMachine(root, &created, &tightened);
    if (!made) throw CommandError(made.message);
    std::error_code ec;
    const std::filesystem::path shown = std::filesystem::absolute(root, ec);
    std::printf("%s K-72 machine at %s\n", created ? "created" : "checked the existing",
                (ec ? root : shown).string().c_str());
    if (tightened > 0)
      std::printf(
          "made it private to its owner: %zu file%s and folder%s no longer open to the "
          "group or others\n",
          tightened, tightened == 1 ? "" : "s", tightened == 1 ? "" : "s");
    if (!spooler->empty() || !server->empty())
      ChooseSpooler(root, spooler->empty() ? "cups" : *spooler, *server);
    if (!std::filesystem::equivalent(root, current, ec)) {
      std::printf("use it with: export K72_MACHINE=%s\n", (ec ? root : shown).string().c_str());
    }
  });
}

}  // namespace k72::cli
