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
#include "output.h"
#include "printer_state.h"
#include "program_path.h"

#ifndef K72_PM_BUILD_PATH
// Without a build-time path the macro is empty text, so the file still compiles. FindProgram and
// ProgramSearchText then receive that empty text as their third argument.
#define K72_PM_BUILD_PATH ""
#endif

namespace k72::cli {
namespace {

namespace kp = k72::platform;
namespace fs = std::filesystem;

// Every service call in this file names the platform's spooler service, because the port monitor
// runs as that service.
constexpr std::string_view kService = kp::kSpoolerService;
// How long Start and Stop wait for the service to leave its pending state before they report a
// failure.
constexpr uint32_t kStartWaitMs = 10000;
constexpr uint32_t kStopWaitMs = 15000;

// Options of `monitor start`. A poll_ms of 0 means --poll-ms was not given: the range check allows
// only 50 to 60000, so no argument is passed and the monitor keeps its own default.
struct StartOptions {
  unsigned poll_ms = 0;
  bool verbose = false;
};

// Named after the service, so the log's name follows kSpoolerService.
fs::path LogFile() {
  return kp::MachinePath(kp::MachineRoot(), kp::kServicesFolder) / (std::string(kService) + ".log");
}

// The last lines of the service's log, for a failure message.
std::string LogTail(size_t lines) {
  // A missing or unreadable log reads as no lines, so the tail is empty rather than an error.
  std::ifstream in(LogFile());
  std::vector<std::string> all;
  for (std::string line; std::getline(in, line);) all.push_back(line);
  std::string tail;
  // Starts at the last `lines` entries, or at the first line when the file is shorter. For
  // example, 12 lines with lines=5 takes indexes 7 to 11, each on its own indented line.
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
  // Reached only for a value outside the four enumerators.
  return "unknown";
}

// Queries the service state. When there is no answer, it throws a CommandError carrying the
// platform's last error.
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
  // The first query comes before any sleep, so a state already past `from` returns at once. After
  // that the state is polled every 20 ms.
  kp::ServiceState state = State();
  while (state == from && kp::TickCount() - start < ms) {
    kp::SleepMs(20);
    state = State();
  }
  return state;
}

std::string PidText() {
  const std::optional<int> pid = kp::ServiceProcessId(kService);
  // Empty text when the service has no process, so callers can append it without checking.
  return pid ? " (pid " + std::to_string(*pid) + ")" : "";
}

void Start(const StartOptions &options) {
  RequireMachine();
  // Any state but stopped, including starting or stopping, is reported and left as it is rather
  // than started again.
  if (const kp::ServiceState state = State(); state != kp::ServiceState::kStopped) {
    std::printf("the port monitor is %s already%s\n", StateName(state), PidText().c_str());
    return;
  }
  std::vector<std::string> arguments;
  // Only options the user gave become arguments. They follow the `--service NAME` pair that
  // ConfigurePortMonitorService puts first.
  if (options.poll_ms != 0) arguments = {"--poll-ms", std::to_string(options.poll_ms)};
  if (options.verbose) arguments.push_back("--verbose");
  // The service is reconfigured with the found program and these arguments on every start, so
  // changed options take effect.
  const fs::path program = ConfigurePortMonitorService(arguments);
  if (!kp::StartService(kService))
    throw CommandError("cannot start " + program.string() + ": " + DescribeError(kp::LastError()));
  // Leaving start-pending is not enough. Any state other than running, including a timeout that is
  // still starting, counts as failure and shows the log's last five lines.
  const kp::ServiceState state = WaitWhile(kp::ServiceState::kStartPending, kStartWaitMs);
  if (state != kp::ServiceState::kRunning)
    throw CommandError(std::string("the port monitor did not start (it is ") + StateName(state) +
                       "); the end of " + LogFile().string() + ":" + LogTail(5));
  std::printf("port monitor running%s; log: %s\n", PidText().c_str(), LogFile().c_str());
}

void Stop() {
  RequireMachine();
  kp::ServiceState state = kp::ServiceState::kStopped;
  // StopService fills state. A service that is not active is reported as not running instead of
  // raising an error.
  if (!kp::StopService(kService, &state)) {
    if (kp::LastError() == kp::kErrorServiceNotActive) {
      std::printf("the port monitor is not running\n");
      return;
    }
    throw CommandError("cannot stop the port monitor: " + DescribeError(kp::LastError()));
  }
  state = WaitWhile(kp::ServiceState::kStopPending, kStopWaitMs);
  // The message states the wait in whole seconds: 15000 / 1000 = 15.
  if (state != kp::ServiceState::kStopped)
    throw CommandError(std::string("the port monitor is still ") + StateName(state) + " after " +
                       std::to_string(kStopWaitMs / 1000) + " s");
  std::printf("port monitor stopped\n");
}

// One printer on one of the monitor's ports, as the monitor last read it.
struct PortLine {
  // state and reading start as placeholder text and are replaced when the printer's reading
  // succeeds. status and age_ms stay empty unless the reading has an age.
  std::string printer, port, device, state, reading;
  PortReportText noted;
  std::optional<uint32_t> status, age_ms;
  std::vector<std::string> faults;
};

PortLine ReadPortLine(const kp::PrinterInfo2 &printer, const kp::PortInfo &port) {
  // The monitor's noted port report is read before the printer reading, so it is kept even when
  // that reading fails.
  PortLine line{printer.printerName,
                printer.portName,
                port.device,
                "no status",
                "no status yet",
                ReadPortReport(printer.portName),
                {},
                {},
                {}};
  // A CommandError from reading or decoding marks only this printer as unreadable, and the
  // remaining printers are still listed.
  try {
    const PrinterReading reading = ReadPrinter(printer.printerName);
    const DecodedStatus status = DecodeReading(reading);
    line.state = ReadinessWord(Assess(reading, status));
    line.faults = status.faults;
    if (reading.age_ms) {
      line.status = reading.status;
      line.age_ms = reading.age_ms;
      // Gives text such as "status 0000A1B2 read 120 ms ago". When the age is past kStaleStatusMs,
      // the stale note is appended; 96 bytes hold the longest form.
      char text[96];
      std::snprintf(
          text, sizeof text, "status %08X read %u ms ago%s", reading.status, *reading.age_ms,
          *reading.age_ms > kStaleStatusMs ? " (stale: the printer does not answer)" : "");
      line.reading = text;
    }
  } catch (const CommandError &e) {
    line.state = "unreadable";
    line.reading = e.what();
  }
  return line;
}

void Status(bool json) {
  RequireMachine();
  const kp::ServiceState state = State();
  std::vector<PortLine> lines;
  // When there is no spooler backend or enumeration fails, the status still shows the monitor,
  // with an empty printer list.
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  std::vector<kp::PrinterInfo2> printers;
  if (spooler && spooler->EnumPrinters(&printers)) {
    for (const kp::PrinterInfo2 &printer : printers) {
      kp::PortInfo port;
      // When GetPort fails, the printer is still read and listed, with a default PortInfo and so
      // an empty device.
      const bool known = spooler->GetPort(printer.portName, &port);
      // Ports of other monitors (other makers' printers) are not the port monitor's.
      if (known && !kp::IsPortMonitorPort(port)) continue;
      lines.push_back(ReadPortLine(printer, port));
    }
  }
  const std::optional<int> pid = kp::ServiceProcessId(kService);
  if (json) {
    JsonOut out;
    // pid is null when the service has no process, so the JSON always has the same keys.
    out.BeginObject().Field("monitor", StateName(state)).Key("pid");
    if (pid) {
      out.Number(*pid);
    } else {
      out.Null();
    }
    out.Field("log", LogFile().string()).Key("printers").BeginArray();
    for (const PortLine &line : lines) {
      out.BeginObject()
          .Field("printer", line.printer)
          .Field("port", line.port)
          .Field("device", line.device)
          .Field("state", line.state)
          .Strings("faults", line.faults)
          .Field("port_state", line.noted.state)
          .Field("connection_error", line.noted.connection_error)
          .Field("last_job", line.noted.last_job);
      // The status word is written as 8 upper-case hex digits in a string, or null when no reading
      // had an age.
      out.Key("status_word");
      if (line.status) {
        char word[16];
        std::snprintf(word, sizeof word, "%08X", *line.status);
        out.String(word);
      } else {
        out.Null();
      }
      out.Key("age_ms");
      if (line.age_ms) {
        out.Number(*line.age_ms);
      } else {
        out.Null();
      }
      out.EndObject();
    }
    out.EndArray().EndObject().Print();
    return;
  }
  std::printf("port monitor %s%s\n", StateName(state), PidText().c_str());
  std::printf("log          %s\n", LogFile().c_str());
  for (const PortLine &line : lines) {
    std::string state_words = line.state;
    // Faults follow the readiness word: the first after a colon and the rest after commas, as in
    // "WORD: fault1, fault2".
    for (size_t i = 0; i < line.faults.size(); ++i)
      state_words += (i == 0 ? ": " : ", ") + line.faults[i];
    std::printf("printer      '%s' on %s (%s): %s; %s\n", Printable(line.printer).c_str(),
                Printable(line.port).c_str(),
                line.device.empty() ? "no device" : Printable(line.device).c_str(),
                line.reading.c_str(), state_words.c_str());
    // The port state and line error lines appear only when the monitor recorded them.
    if (!line.noted.state.empty())
      std::printf("  port       %s\n", Printable(line.noted.state).c_str());
    if (!line.noted.connection_error.empty())
      std::printf("  line error %s\n", Printable(line.noted.connection_error).c_str());
  }
}

}  // namespace

// Finds the K72PM program and writes the service configuration, with `--service` and the service
// name first and the caller's arguments after them. A missing program throws with the search text,
// and a failed configuration throws with the platform's last error. Returns the program path for
// messages.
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
  // The options live in a shared_ptr because CLI11 writes into them during parsing and the
  // callback reads them afterwards, so the lambda keeps them alive.
  auto options = std::make_shared<StartOptions>();
  start
      ->add_option("--poll-ms", options->poll_ms,
                   "Ask idle printers for their status every N ms (50 to 60000; default 500)")
      ->check(CLI::Range(50u, 60000u));
  start->add_flag("--verbose", options->verbose, "Log every request and byte count");
  start->callback([options] { Start(*options); });

  monitor->add_subcommand("stop", "Stop the port monitor")->callback([] { Stop(); });
  CLI::App *status =
      monitor->add_subcommand("status", "Show whether the port monitor runs and what it reads");
  // The flag is held the same way as the start options, so the status callback can read it after
  // parsing.
  auto json = std::make_shared<bool>(false);
  status->add_flag("--json", *json, "Answer as JSON");
  status->callback([json] { Status(*json); });
}

}  // namespace k72::cli
