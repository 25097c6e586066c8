/*
 * Sets up drivers, ports and printers through a SpoolerBackend, comparing names after
 * FoldRegistryName(). RegisterDriver() adds a driver only when no registered one matches;
 * AddPrinterOnPort() validates the setup, refuses a same-named printer on another driver or port,
 * then creates the port or updates its device, and adds the printer unless it is already there.
 * Spooler failures become CommandError through ThrowLastError().
 */
#include "printer_setup.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "commands.h"

namespace k72::cli {
namespace {

namespace kp = k72::platform;

bool SameName(const std::string &a, const std::string &b) {
  return kp::FoldRegistryName(a) == kp::FoldRegistryName(b);
}

// The printer called name, when there is one.
std::optional<kp::PrinterInfo2> FindPrinter(kp::SpoolerBackend &spooler, const std::string &name) {
  // Opened with access 0 only to look; an invalid-name error means no such printer, while any
  // other failure, or a failed read, throws.
  std::unique_ptr<kp::PrinterSession> session = spooler.OpenPrinter(name, 0);
  if (!session) {
    if (kp::LastError() == kp::kErrorInvalidPrinterName) return std::nullopt;
    ThrowLastError("cannot look up printer " + Quote(name));
  }
  kp::PrinterInfo2 info;
  if (!session->GetInfo(&info)) ThrowLastError("cannot read printer " + Quote(name));
  return info;
}

// The monitor a new port for driver belongs to: the driver's own, else the local-port monitor.
std::string PortMonitorFor(kp::SpoolerBackend &spooler, const std::string &driver) {
  // The first matching driver that names a monitor decides; an unregistered driver, or one without
  // monitor, gets the local-port monitor.
  std::vector<kp::DriverInfo> drivers;
  if (!spooler.EnumDrivers(&drivers)) ThrowLastError("cannot list the drivers");
  for (const kp::DriverInfo &known : drivers) {
    if (SameName(known.name, driver) && !known.monitor.empty()) return known.monitor;
  }
  return std::string(kp::kLocalPortMonitorName);
}

}  // namespace

// Any matching name counts as known and returns false; only a name equal byte for byte to
// kK72DriverName gets the K-72 files and monitor, any other is registered by name alone.
bool RegisterDriver(kp::SpoolerBackend &spooler, const std::string &driver) {
  std::vector<kp::DriverInfo> drivers;
  if (!spooler.EnumDrivers(&drivers)) ThrowLastError("cannot list the drivers");
  for (const kp::DriverInfo &known : drivers) {
    if (SameName(known.name, driver)) return false;
  }
  kp::DriverInfo info;
  info.name = driver;
  if (driver == kK72DriverName) {
    info.driverFile = "K72UD.dll";
    info.configFile = "K72UI.dll";
    info.dataFile = "K72.gpd";
    info.monitor = kp::kPortMonitorName;
  }
  if (!spooler.AddDriver(info)) ThrowLastError("cannot register the driver " + Quote(driver));
  return true;
}

void CheckPrinterSetup(const PrinterSetup &setup) {
  if (!kp::IsValidPrinterName(setup.name)) {
    throw CommandError("invalid printer name " + Quote(setup.name) + ": use 1 to " +
                       std::to_string(kp::kMaxPrinterNameBytes) +
                       " characters without \\ / , or control characters");
  }
  if (!kp::IsValidPortName(setup.port)) {
    throw CommandError("invalid port name " + Quote(setup.port) + ": use 1 to " +
                       std::to_string(kp::kMaxPortNameBytes) +
                       " characters without \\ / , or control characters");
  }
  // An empty device has no bytes to check and so passes, keeping its meaning of leaving the port's
  // device alone.
  for (char c : setup.device) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F || setup.device.size() > kp::kMaxDeviceBytes)
      throw CommandError("invalid device " + Quote(setup.device));
  }
  if (!kp::IsValidDriverName(setup.driver))
    throw CommandError("invalid driver name " + Quote(setup.driver));
  // The comment is held to the same byte limit as the device.
  const bool control = std::any_of(setup.comment.begin(), setup.comment.end(), [](char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
  if (control || setup.comment.size() > kp::kMaxDeviceBytes)
    throw CommandError("invalid comment " + Quote(setup.comment));
}

void CheckPrinterFits(kp::SpoolerBackend &spooler, const PrinterSetup &setup) {
  const std::optional<kp::PrinterInfo2> existing = FindPrinter(spooler, setup.name);
  if (!existing) return;
  if (!SameName(existing->driverName, setup.driver) || !SameName(existing->portName, setup.port)) {
    throw CommandError("printer " + Quote(setup.name) + " already exists on port " +
                       Quote(existing->portName) + " with driver " + Quote(existing->driverName) +
                       "; remove it first or choose another name");
  }
}

PrinterOutcome AddPrinterOnPort(kp::SpoolerBackend &spooler, const PrinterSetup &setup) {
  // Both checks run before any change, so a conflicting printer leaves ports untouched.
  CheckPrinterSetup(setup);
  CheckPrinterFits(spooler, setup);
  kp::PortInfo port;
  // An existing port keeps its monitor and gets a new device only when one is given and differs; a
  // new port takes the device as given, empty included.
  if (spooler.GetPort(setup.port, &port)) {
    if (!setup.device.empty() && setup.device != port.device &&
        !spooler.SetPortDevice(setup.port, setup.device))
      ThrowLastError("cannot set the device of port " + Quote(setup.port));
  } else if (!spooler.AddPort(setup.port, setup.device, PortMonitorFor(spooler, setup.driver))) {
    ThrowLastError("cannot create port " + Quote(setup.port));
  }
  // CheckPrinterFits() already ensured a printer found here has the same driver and port, so it is
  // kept, comment included.
  if (FindPrinter(spooler, setup.name)) return PrinterOutcome::kKept;
  kp::NewPrinter printer;
  printer.name = setup.name;
  printer.port = setup.port;
  printer.driver = setup.driver;
  printer.comment = setup.comment;
  if (!spooler.AddPrinter(printer)) ThrowLastError("cannot add printer " + Quote(setup.name));
  return PrinterOutcome::kAdded;
}

}  // namespace k72::cli
