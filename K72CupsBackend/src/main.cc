// k72: the CUPS backend of K-72 queues. CUPS runs it for each job of a queue whose device URI is
// "k72:/PORT[?machine=DIR][&wait=SECONDS]"; it hands the job to the K-72 port monitor of the
// machine, which sends it to the printer on PORT, and exits once the monitor has sent it.
//
//   k72                                   # lists its devices (the K-72 ports of the machine)
//   DEVICE_URI=k72:/K72PORT1 k72 JOB USER TITLE COPIES OPTIONS [FILE]
//
// Install it as $(cups-config --serverbin)/backend/k72, owned by root with mode 0700 (CUPS then
// runs it as root, so it can reach the machine's pipes).
#include <cups/backend.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "K72Platform/machine.h"
#include "K72Platform/spooler.h"
#include "K72Platform/spooler_cups.h"
#include "despool_client.h"

namespace {

namespace kp = k72::platform;

void Report(const std::string &line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

int Fail(int code, const std::string &message) {
  Report((code == CUPS_BACKEND_RETRY ? "INFO: " : "ERROR: ") + message);
  return code;
}

std::string Quoted(const std::string &text) {
  std::string out;
  for (char c : text) out += (c == '"' || c == '\\') ? '\'' : c;
  return "\"" + out + "\"";
}

// The device listing CUPS asks for: the generic entry, then one per K-72 port of the machine.
int ListDevices() {
  std::printf("direct k72 \"Unknown\" \"K-72 printer through the K-72 port monitor\"\n");
  const std::filesystem::path root = kp::MachineRoot();
  if (!kp::CheckMachine(root)) return CUPS_BACKEND_OK;
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  std::vector<kp::PortInfo> ports;
  if (!spooler || !spooler->EnumPorts(&ports)) return CUPS_BACKEND_OK;
  for (const kp::PortInfo &port : ports) {
    if (!kp::IsPortMonitorPort(port)) continue;
    std::printf(
        "direct %s \"Unknown\" %s \"\" \"\"\n", kp::CupsDeviceUri(port.name, root).c_str(),
        Quoted("K-72 port " + port.name + (port.device.empty() ? "" : " (" + port.device + ")"))
            .c_str());
  }
  return CUPS_BACKEND_OK;
}

}  // namespace

int main(int argc, char **argv) {
  ::signal(SIGPIPE, SIG_IGN);
  if (argc == 1) return ListDevices();
  if (argc < 6 || argc > 7) {
    std::fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return CUPS_BACKEND_FAILED;
  }
  const char *uri = std::getenv("DEVICE_URI");
  if (uri == nullptr || *uri == '\0') uri = argv[0];
  kp::CupsDevice device;
  if (!kp::ParseCupsDeviceUri(uri, &device))
    return Fail(CUPS_BACKEND_FAILED, std::string("Bad device URI \"") + uri +
                                         "\" (expected k72:/PORT[?machine=DIR][&wait=SECONDS])");
  if (!device.machine.empty()) ::setenv("K72_MACHINE", device.machine.c_str(), 1);
  const std::filesystem::path root = kp::MachineRoot();
  if (kp::MachineStatus status = kp::CheckMachine(root); !status)
    return Fail(CUPS_BACKEND_FAILED, "No K-72 machine: " + status.message);

  char *end = nullptr;
  const unsigned long job = std::strtoul(argv[1], &end, 10);
  if (*argv[1] == '\0' || *end != '\0' || job == 0 || job > UINT32_MAX)
    return Fail(CUPS_BACKEND_FAILED, std::string("Bad job id \"") + argv[1] + "\"");
  int input = STDIN_FILENO;
  if (argc == 7) {
    input = ::open(argv[6], O_RDONLY | O_CLOEXEC);
    if (input < 0)
      return Fail(CUPS_BACKEND_FAILED,
                  std::string("Cannot read ") + argv[6] + ": " + std::strerror(errno));
  }

  kp::DespoolRequest request;
  request.job = static_cast<uint32_t>(job);
  request.port = device.port;
  const char *printer = std::getenv("PRINTER");
  request.printer = printer ? printer : "";
  request.title = argv[3];
  request.wait_seconds = device.wait_seconds;
  Report("STATE: +connecting-to-device");
  const k72::cups::DespoolOutcome outcome = k72::cups::HandOver(request, input, Report);
  Report("STATE: -connecting-to-device");
  if (input != STDIN_FILENO) ::close(input);
  if (outcome.exit_code == CUPS_BACKEND_OK) {
    Report("INFO: " + outcome.message);
    return CUPS_BACKEND_OK;
  }
  return Fail(outcome.exit_code, outcome.message);
}
