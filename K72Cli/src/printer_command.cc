// k72 printer: the machine's printers.
//
//   k72 printer add "K-72 Receipt" --port K72-USB001 --device tcp:127.0.0.1:9100
//   k72 printer list
//   k72 printer remove "K-72 Receipt"
//
// add registers the driver when the machine does not know it yet, and creates the port (or
// gives it the device named); the port monitor reaches the printer through that device. A new
// port belongs to the driver's monitor (the K-72 monitor for K-72 printers), else to the
// local-port monitor, so removing the K-72 monitor never takes other makers' ports along.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "K72Platform/spooler.h"
#include "K72SDK.h"
#include "commands.h"
#include "device_check.h"
#include "output.h"
#include "printer_setup.h"
#include "printer_state.h"

namespace k72::cli {
namespace {

namespace kp = k72::platform;

// Filled by CLI11 while k72 printer add parses its line and read by Add() in the callback; an
// empty device leaves an existing port's device as it is.
struct AddOptions {
  std::string name;
  std::string port;
  std::string driver = kK72DriverName;
  std::string device;
  std::string comment;
};

// Every subcommand starts here: RequireMachine() runs first, then a null spooler becomes a
// CommandError carrying the platform's last error.
std::shared_ptr<kp::SpoolerBackend> Spooler() {
  RequireMachine();
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  if (!spooler) throw CommandError("cannot use the machine: " + DescribeError(kp::LastError()));
  return spooler;
}

// Zero reads "ready"; otherwise each set named bit is listed in the table's order, and all unnamed
// bits together follow as one hex word, so the paused bit plus an unnamed bit U gives "paused, 0x"
// and U in eight hex digits.
std::string StatusText(uint32_t status) {
  if (status == 0) return "ready";
  std::string text;
  const std::pair<uint32_t, const char *> names[] = {{kp::kPrinterStatusPaused, "paused"},
                                                     {kp::kPrinterStatusError, "error"},
                                                     {kp::kPrinterStatusPaperOut, "paper out"},
                                                     {kp::kPrinterStatusOffline, "offline"}};
  // known collects all four named bits whatever status holds, so status & ~known is exactly the
  // bits the table cannot name.
  uint32_t known = 0;
  for (const auto &[bit, name] : names) {
    known |= bit;
    if (status & bit) text += (text.empty() ? "" : ", ") + std::string(name);
  }
  if (status & ~known) {
    char other[32];
    std::snprintf(other, sizeof other, "0x%08X", status & ~known);
    text += (text.empty() ? "" : ", ") + std::string(other);
  }
  return text;
}

// Every check (names, device, an existing printer) runs before RegisterDriver(), so refused input
// registers no driver and creates no port; the existing printer is only probed with access 0 and
// closed again before the error.
void Add(const AddOptions &options) {
  std::shared_ptr<kp::SpoolerBackend> spooler = Spooler();
  const PrinterSetup setup{options.name, options.port, options.device, options.driver,
                           options.comment};
  CheckPrinterSetup(setup);
  CheckDevice(options.device);
  if (K72PrinterHandle *existing = kp::OpenPrinter(options.name, 0)) {
    kp::ClosePrinter(existing);
    throw CommandError("printer " + Quote(options.name) + " already exists");
  }
  if (RegisterDriver(*spooler, options.driver))
    std::printf("registered driver %s\n", Quote(options.driver).c_str());
  kp::PortInfo port;
  // Read before AddPrinterOnPort(), which may give the port a device, so the note below reflects
  // the port as it was; a port that does not exist yet counts as having none.
  const bool had_device = spooler->GetPort(options.port, &port) && !port.device.empty();
  AddPrinterOnPort(*spooler, setup);
  std::printf("added printer %s on port %s with driver %s\n", Quote(options.name).c_str(),
              Printable(options.port).c_str(), Quote(options.driver).c_str());
  // The note appears only when no --device was given and the port had no device before.
  if (options.device.empty() && !had_device)
    std::printf("note: port %s has no device yet; give it one with --device\n",
                Printable(options.port).c_str());
}

// The state shown for a printer: for a K-72 printer what it last reported ("ready", "not ready:
// cover open", "no status: the port monitor is stopped"), for another the spooler's word.
struct PrinterState {
  // faults stays empty for printers of other drivers and for unreadable ones, whose ready also
  // stays false.
  std::string words;
  std::vector<std::string> faults;
  bool ready = false;
};

// A driver name that differs from the SDK's (an exact string comparison) gets only the spooler's
// status; a K-72 printer is read, decoded and assessed, giving for example "not ready: cover open,
// paper jam [spooler: paused]".
PrinterState StateOf(const kp::PrinterInfo2 &printer) {
  PrinterState state;
  if (printer.driverName != K72Sdk_PmGetDriverName()) {
    state.words = StatusText(printer.status);
    state.ready = printer.status == 0;
    return state;
  }
  try {
    const PrinterReading reading = ReadPrinter(printer.printerName);
    const DecodedStatus status = DecodeReading(reading);
    const Readiness readiness = Assess(reading, status);
    state.words = ReadinessWord(readiness);
    state.faults = status.faults;
    state.ready = readiness == Readiness::kReady;
    if (readiness == Readiness::kNotReady) {
      for (size_t i = 0; i < status.faults.size(); ++i)
        state.words += (i == 0 ? ": " : ", ") + status.faults[i];
    } else if (readiness == Readiness::kNoStatus) {
      state.words += reading.monitor_running ? " (printer silent)" : " (monitor stopped)";
    }
  } catch (const CommandError &e) {
    // One printer that cannot be read is shown as such instead of stopping the listing of the
    // others.
    state.words = std::string("unreadable: ") + e.what();
  }
  // Reached only by K-72 printers, since others returned above with the spooler status as their
  // whole text.
  if (printer.status != 0) state.words += " [spooler: " + StatusText(printer.status) + "]";
  return state;
}

// Both forms take each port's device from the spooler (empty when the port cannot be read) and
// call StateOf(), which reads each K-72 printer's status record in turn.
void List(bool json) {
  std::shared_ptr<kp::SpoolerBackend> spooler = Spooler();
  std::vector<kp::PrinterInfo2> printers;
  if (!spooler->EnumPrinters(&printers)) ThrowLastError("cannot list the printers");
  // An empty machine gives an empty JSON array, whereas the table form prints a hint instead.
  if (json) {
    JsonOut out;
    out.BeginArray();
    for (const kp::PrinterInfo2 &printer : printers) {
      kp::PortInfo port;
      const std::string device = spooler->GetPort(printer.portName, &port) ? port.device : "";
      const PrinterState state = StateOf(printer);
      out.BeginObject()
          .Field("name", printer.printerName)
          .Field("port", printer.portName)
          .Field("device", device)
          .Field("driver", printer.driverName)
          .Field("state", state.words)
          .Field("ready", state.ready)
          .Strings("faults", state.faults)
          .Field("jobs", printer.jobCount)
          .EndObject();
    }
    out.EndArray().Print();
    return;
  }
  if (printers.empty()) {
    std::printf("no printers (add one with 'k72 printer add NAME --port PORT --device DEVICE')\n");
    return;
  }
  std::vector<std::vector<std::string>> rows = {
      {"NAME", "PORT", "DEVICE", "DRIVER", "JOBS", "STATE"}};
  for (const kp::PrinterInfo2 &printer : printers) {
    kp::PortInfo port;
    const std::string device = spooler->GetPort(printer.portName, &port) ? port.device : "";
    rows.push_back({Printable(printer.printerName), Printable(printer.portName),
                    device.empty() ? "-" : Printable(device), Printable(printer.driverName),
                    std::to_string(printer.jobCount), StateOf(printer).words});
  }
  PrintColumns(rows);
}

void Remove(const std::string &name) {
  // The spooler is not kept: the call is there for its machine checks.
  Spooler();
  K72PrinterHandle *printer = kp::OpenPrinter(name, kp::kPrinterAllAccess);
  if (printer == nullptr) {
    if (kp::LastError() == kp::kErrorInvalidPrinterName)
      throw CommandError("no printer named " + Quote(name) + " (see 'k72 printer list')");
    ThrowLastError("cannot open printer " + Quote(name));
  }
  // The spooler's record is read before deletion, so the message can show the stored name and the
  // jobs removed with the printer.
  kp::PrinterInfo2 info;
  const bool known = kp::GetPrinter(printer, &info);
  const bool removed = kp::DeletePrinter(printer);
  // Taken right after DeletePrinter(), before ClosePrinter() runs, and put back so
  // ThrowLastError() reports the deletion's error.
  const uint32_t error = kp::LastError();
  kp::ClosePrinter(printer);
  if (!removed) {
    kp::SetLastError(error);
    ThrowLastError("cannot remove printer " + Quote(name));
  }
  std::printf("removed printer %s", Quote(known ? info.printerName : name).c_str());
  if (known && info.jobCount > 0) std::printf(" and its %u queued job(s)", info.jobCount);
  std::printf("\n");
}

}  // namespace

// Each subcommand's values live in a shared_ptr captured by its callback, so they outlive this
// function and are filled by parsing before the callback runs.
void AddPrinterCommands(CLI::App &app) {
  CLI::App *printer = app.add_subcommand("printer", "Add, list and remove printers");
  printer->require_subcommand(1);

  CLI::App *add = printer->add_subcommand("add", "Add a printer");
  auto options = std::make_shared<AddOptions>();
  add->add_option("NAME", options->name, "The printer's name")->required();
  add->add_option("--port", options->port, "The port it prints on, such as K72-USB001")->required();
  add->add_option("--driver", options->driver,
                  "The driver name (registered when the machine lacks it)")
      ->capture_default_str();
  add->add_option("--device", options->device,
                  "Where the port monitor reaches the printer: tcp:HOST:PORT, "
                  "serial:PATH[?baud=N&flow=rtscts] or pty:PATH");
  add->add_option("--comment", options->comment, "A comment shown with the printer");
  add->callback([options] { Add(*options); });

  CLI::App *list = printer->add_subcommand(
      "list", "List the printers in the order they were added, with what each last reported");
  auto json = std::make_shared<bool>(false);
  list->add_flag("--json", *json, "Answer as a JSON array");
  list->callback([json] { List(*json); });

  CLI::App *remove = printer->add_subcommand("remove", "Remove a printer and its queued jobs");
  auto name = std::make_shared<std::string>();
  remove->add_option("NAME", *name, "The printer's name")->required();
  remove->callback([name] { Remove(*name); });
}

}  // namespace k72::cli
