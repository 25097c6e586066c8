// Printing through a CUPS scheduler: which spooler a machine uses, the CUPS backend of the
// spooler interface (spooler.h), and the device URIs of the queues that feed the port monitor.
//
//   namespace kp = k72::platform;
//   kp::WriteSpoolerChoice(root, {kp::SpoolerKind::kCups, "/run/cups/cups.sock"});
//   std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();  // now the CUPS one
//   kp::CupsDeviceUri("K72PORT1", root);  // "k72:/K72PORT1?machine=%2Fsrv%2Fk72"
//
// On a CUPS machine the printers are the scheduler's queues whose make-and-model is a driver the
// machine knows (and whose k72: device URI, when it names a machine, names this one); their jobs
// are CUPS jobs titled with the document name. Drivers, ports and printer data stay in the
// machine's registry (printer data under kCupsQueuesKey\<queue>). A queue prints through the
// CUPS backend program "k72", which hands each job to the port monitor of the machine.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "K72Platform/spooler.h"

namespace k72::platform {

// The scheduler cannot be reached or refuses the connection (the spooler is not running).
inline constexpr uint32_t kErrorSpoolerUnavailable = 1722;

// Where a machine keeps its choice (values "Spooler" and "Print Server").
inline constexpr std::string_view kSpoolerChoiceKey = "System\\CurrentControlSet\\Control\\Print";
// Printer data and the stored status bits of CUPS queues, one key per queue name.
inline constexpr std::string_view kCupsQueuesKey =
    "System\\CurrentControlSet\\Control\\Print\\Queues";
// The device URI scheme of queues that print through the port monitor.
inline constexpr std::string_view kCupsUriScheme = "k72";

enum class SpoolerKind { kLocal, kCups };

struct SpoolerChoice {
  SpoolerKind kind = SpoolerKind::kLocal;
  // CUPS only: the scheduler's Unix socket path or HOST[:PORT]; empty for the client default
  // ($CUPS_SERVER, client.conf, the system socket).
  std::string server;
};

// The choice stored in the machine at root (the local spooler when none is stored).
// kErrorSuccess, or the registry's error.
uint32_t ReadSpoolerChoice(const std::filesystem::path &root, SpoolerChoice *choice);
// Stores the choice; kErrorInvalidParameter for a server text with control characters.
uint32_t WriteSpoolerChoice(const std::filesystem::path &root, const SpoolerChoice &choice);

// The CUPS backend of the machine at root, talking to server (see SpoolerChoice).
std::shared_ptr<SpoolerBackend> CupsSpooler(const std::filesystem::path &root, std::string server);

// The device URI of a queue printing on port of the machine at root:
// "k72:/PORT?machine=ROOT", bytes other than letters, digits and -._~ (and / in ROOT) as %XX.
std::string CupsDeviceUri(std::string_view port, const std::filesystem::path &root);

// A k72: device URI taken apart. Parameters: machine=PATH (the machine folder; empty: the
// backend's default machine), wait=SECONDS (how long a job may wait for a printer that does
// not answer before the backend reports a device error).
struct CupsDevice {
  std::string port;
  std::string machine;
  uint32_t wait_seconds = 30;
};
// False for a URI of another scheme, without a valid port name, or with a bad parameter.
bool ParseCupsDeviceUri(std::string_view uri, CupsDevice *device);

// The PPD text of a raw queue for driver (model name = driver name, data passed unchanged).
std::string CupsRawPpd(std::string_view driver);

}  // namespace k72::platform
