// k72 monitor start|stop|status: the machine's port monitor K72PM, run as the machine's
// "spooler" service. It serves every port of the machine's printers: their print jobs, the
// direct I/O of `k72 send` and the tools, and the printers' status records.
//
//   k72 monitor start            # running (pid 4242); log: <machine>/services/spooler.log
//   k72 monitor status
//   k72 monitor stop
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/machine.h"
#include "K72Platform/service.h"
#include "K72Platform/spooler.h"
#include "K72Platform/tick.h"
#include "K72TB.h"
#include "commands.h"
#include "program_path.h"

#ifndef K72_PM_BUILD_PATH
#define K72_PM_BUILD_PATH ""
#endif

namespace k72::cli {
namespace {

namespace kp = k72::platform;
namespace fs = std::filesystem;

constexpr std::string_view kService = kp::kSpoolerService;
constexpr uint32_t kStartWaitMs = 10000;
constexpr uint32_t kStopWaitMs = 15000;

struct StartOptions {
  unsigned poll_ms = 0;
  bool verbose = false;
};

fs::path LogFile() {
  return kp::MachinePath(kp::MachineRoot(), kp::kServicesFolder) / (std::string(kService) + ".log");
}

// The last lines of the service's log, for a failure message.
std::string LogTail(size_t lines) {
  std::ifstream in(LogFile());
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::string tail;
  for (size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
    tail += "\n  " + Printable(all[i]);
  return tail;
}

const char *StateName(kp::ServiceState state) {
  switch (state) {
    case kp::ServiceState::kStopped:
      return "stopped";
    case kp::ServiceState::kStartPending:
      return "starting";
    case kp::ServiceState::kStopPending:
      return "stopping";
    case kp::ServiceState::kRunning:
      return "running";
  }
  return "unknown";
}

kp::ServiceState State() {
  const std::optional<kp::ServiceState> state = kp::QueryServiceState(kService);
  if (!state)
    throw CommandError("cannot ask for the port monitor's state: " +
                       DescribeError(kp::LastError()));
  return *state;
}

// Waits up to ms for the state to leave `from`; the state then.
kp::ServiceState WaitWhile(kp::ServiceState from, uint32_t ms) {
  const uint32_t start = kp::TickCount();
  kp::ServiceState state = State();
  while (state == from && kp::TickCount() - start < ms) {
    kp::SleepMs(20);
    state = State();
  }
  return state;
}

std::string PidText() {
  const std::optional<int> pid = kp::ServiceProcessId(kService);
  return pid ? " (pid " + std::to_string(*pid) + ")" : "";
}

void Start(const StartOptions &options) {
  RequireMachine();
  if (const kp::ServiceState state = State(); state != kp::ServiceState::kStopped) {
    std::printf("the port monitor is %s already%s\n", StateName(state), PidText().c_str());
    return;
  }
  std::vector<std::string> arguments;
  if (options.poll_ms != 0) arguments = {"--poll-ms", std::to_string(options.poll_ms)};
  if (options.verbose) arguments.push_back("--verbose");
  const fs::path program = ConfigurePortMonitorService(arguments);
  if (!kp::StartService(kService))
    throw CommandError("cannot start " + program.string() + ": " + DescribeError(kp::LastError()));
  const kp::ServiceState state = WaitWhile(kp::ServiceState::kStartPending, kStartWaitMs);
  if (state != kp::ServiceState::kRunning)
    throw CommandError(std::string("the port monitor did not start (it is ") + StateName(state) +
                       "); the end of " + LogFile().string() + ":" + LogTail(5));
  std::printf("port monitor running%s; log: %s\n", PidText().c_str(), LogFile().c_str());
}

void Stop() {
  RequireMachine();
  kp::ServiceState state = kp::ServiceState::kStopped;
  if (!kp::StopService(kService, &state)) {
    if (kp::LastError() == kp::kErrorServiceNotActive) {
      std::printf("the port monitor is not running\n");
      return;
    }
    throw CommandError("cannot stop the port monitor: " + DescribeError(kp::LastError()));
  }
  state = WaitWhile(kp::ServiceState::kStopPending, kStopWaitMs);
  if (state != kp::ServiceState::kStopped)
    throw CommandError(std::string("the port monitor is still ") + StateName(state) + " after " +
                       std::to_string(kStopWaitMs / 1000) + " s");
  std::printf("port monitor stopped\n");
}

void Status() {
  RequireMachine();
  const kp::ServiceState state = State();
  std::printf("port monitor %s%s\n", StateName(state), PidText().c_str());
  std::printf("log          %s\n", LogFile().c_str());
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  std::vector<kp::PrinterInfo2> printers;
  if (!spooler || !spooler->EnumPrinters(&printers)) return;
  for (const kp::PrinterInfo2 &printer : printers) {
    kp::PortInfo port;
    const bool known = spooler->GetPort(printer.portName, &port);
    // Ports of other monitors (other makers' printers) are not the port monitor's.
    if (known && !kp::IsPortMonitorPort(port)) continue;
    const std::string device = known && !port.device.empty() ? port.device : "no device";
    std::string reading = "no status yet";
    if (K72PrinterHandle *handle = kp::OpenPrinter(printer.printerName, kp::kPrinterAllAccess)) {
      K72PrinterStatus record{};
      if (K72Tb_RdPrinterStatus(handle, &record, sizeof record, 1, 0) &&
          record.statusTimeStamp != 0) {
        char text[96];
        const uint32_t age = K72Tb_LtTimGetAgeMs(record.statusTimeStamp);
        std::snprintf(text, sizeof text, "status %08X read %u ms ago%s", record.printerStatus, age,
                      age > 10000 ? " (stale: the printer does not answer)" : "");
        reading = text;
      }
      kp::ClosePrinter(handle);
    }
    std::printf("printer      '%s' on %s (%s): %s\n", Printable(printer.printerName).c_str(),
                Printable(printer.portName).c_str(), Printable(device).c_str(), reading.c_str());
  }
}

}  // namespace

std::filesystem::path ConfigurePortMonitorService(const std::vector<std::string> &arguments) {
  const fs::path program = FindProgram("K72PM", "K72PortMonitor", K72_PM_BUILD_PATH);
  if (program.empty())
    throw CommandError(ProgramSearchText("K72PM", "K72PortMonitor", K72_PM_BUILD_PATH));
  kp::ServiceConfig config;
  config.program = program;
  config.arguments = {"--service", std::string(kService)};
  config.arguments.insert(config.arguments.end(), arguments.begin(), arguments.end());
  config.reports_status = true;
  if (!kp::ConfigureService(kService, config))
    throw CommandError("cannot configure the spooler service: " + DescribeError(kp::LastError()));
  return program;
}

void AddMonitorCommands(CLI::App &app) {
  CLI::App *monitor = app.add_subcommand(
      "monitor", "Start, stop and look at the port monitor (the machine's spooler service)");
  monitor->require_subcommand(1);

  CLI::App *start = monitor->add_subcommand(
      "start", "Start the port monitor: it prints the queued jobs and serves direct I/O");
  auto options = std::make_shared<StartOptions>();
  start
      ->add_option("--poll-ms", options->poll_ms,
                   "Ask idle printers for their status every N ms (50 to 60000; default 500)")
      ->check(CLI::Range(50u, 60000u));
  start->add_flag("--verbose", options->verbose, "Log every request and byte count");
  start->callback([options] { Start(*options); });

  monitor->add_subcommand("stop", "Stop the port monitor")->callback([] { Stop(); });
  monitor->add_subcommand("status", "Show whether the port monitor runs and what it reads")
      ->callback([] { Status(); });
}

}  // namespace k72::cli
