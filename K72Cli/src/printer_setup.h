// Registering the K-72 driver and adding printers on ports, for the commands that set up a
// machine (k72 machine install; k72 printer add does the same steps).
//
//   std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
//   k72::cli::RegisterDriver(*spooler, k72::cli::kK72DriverName);
//   k72::cli::AddPrinterOnPort(*spooler, {"K-72 Front", "K72-USB001", "tcp:127.0.0.1:9100"});
//
// Failures throw CommandError with a one-line message naming what failed.
#pragma once

#include <string>

#include "K72Platform/spooler.h"

namespace k72::cli {

inline constexpr const char *kK72DriverName = "VOLKENROD K-72 THERMAL PRINTER";

struct PrinterSetup {
  std::string name;
  std::string port;
  std::string device;  // empty: the port's device is left as it is
  std::string driver = kK72DriverName;
  std::string comment;
};

// Registers driver unless the machine knows it (names match without regard to case); the K-72
// driver with its driver, configuration and data files and its language monitor. True when it
// was registered now.
bool RegisterDriver(k72::platform::SpoolerBackend &spooler, const std::string &driver);

// Throws CommandError unless the printer's name, port name, device, driver name and comment are
// well-formed.
void CheckPrinterSetup(const PrinterSetup &setup);

// What AddPrinterOnPort() found and did.
enum class PrinterOutcome { kAdded, kKept };

// Creates the port (for the driver's monitor, else the local-port monitor) or gives it the
// device named, then adds the printer. A printer of that name
// that already uses the same driver and port is kept (kKept); one with another driver or port
// is refused before anything changes.
PrinterOutcome AddPrinterOnPort(k72::platform::SpoolerBackend &spooler, const PrinterSetup &setup);

// Throws CommandError when a printer called setup.name exists with another driver or port.
void CheckPrinterFits(k72::platform::SpoolerBackend &spooler, const PrinterSetup &setup);

}  // namespace k72::cli
