// k72 status / job / queue / version: what the printer last reported and how its jobs went, for
// a person at a terminal or (--json) for a script.
//
//   $ k72 status "K-72 Receipt"          (exit 3: the printer reports a fault)
//   printer      K-72 Receipt
//   state        not ready: cover open, last printout incomplete
//   ...
//   $ k72 job "K-72 Receipt" 7 --json
//   {"printer":"K-72 Receipt","number":7,"bits":15,...,"state":"failed","reason":"..."}
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/spooler.h"
#include "K72Platform/tick.h"
#include "K72SDK.h"
#include "commands.h"
#include "output.h"
#include "printer_state.h"

namespace k72::cli {
namespace {

namespace kp = k72::platform;

// Comma-separated, and empty for an empty list.
std::string Join(const std::vector<std::string> &words) {
  std::string text;
  for (const std::string &word : words) text += (text.empty() ? "" : ", ") + word;
  return text;
}

// Gives an empty string when there is no spooler, the port is unknown or no device is set;
// PrintText then shows "no device".
std::string DeviceOf(const std::string &port) {
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  kp::PortInfo info;
  if (spooler && spooler->GetPort(port, &info) && !info.device.empty()) return info.device;
  return "";
}

// One snapshot of a printer, so that a printout and its exit code rest on the same reading.
struct Report {
  PrinterReading reading;
  DecodedStatus status;
  Readiness readiness;
  std::string device;
  std::vector<JobState> jobs;
};

// The order matters: decoding needs the reading, Assess needs both, and the device lookup needs
// the reading's port.
Report Gather(const std::string &printer) {
  Report report;
  report.reading = ReadPrinter(printer);
  report.status = DecodeReading(report.reading);
  report.readiness = Assess(report.reading, report.status);
  report.device = DeviceOf(report.reading.port);
  report.jobs = ReadJobs(printer);
  return report;
}

void PrintJson(const Report &r) {
  JsonOut json;
  char word[16];
  // The status word goes out as eight uppercase hex digits in a string, e.g. 0000001F.
  std::snprintf(word, sizeof word, "%08X", r.status.word);
  json.BeginObject()
      .Field("printer", r.reading.printer)
      .Field("port", r.reading.port)
      .Field("device", r.device)
      .Field("monitor", r.reading.monitor_state)
      .Field("state", ReadinessWord(r.readiness))
      .Field("ready", r.readiness == Readiness::kReady);
  // The reason is present only in the no-status state.
  if (r.readiness == Readiness::kNoStatus) json.Field("reason", NoStatusReason(r.reading));
  json.Field("port_state", r.reading.port_report.state)
      .Field("connection_error", r.reading.port_report.connection_error)
      .Field("last_job", r.reading.port_report.last_job);
  json.Field("status_word", std::string(word));
  json.Key("age_ms");
  // age_ms is null while no status word has been read yet.
  if (r.reading.age_ms) {
    json.Number(*r.reading.age_ms);
  } else {
    json.Null();
  }
  json.Field("power_on", r.status.power_on);
  json.Key("flags").BeginArray();
  for (const StatusFlag *flag : r.status.flags) json.String(flag->key);
  json.EndArray();
  json.Strings("faults", r.status.faults)
      .Strings("warnings", r.status.warnings)
      .Strings("notes", r.status.notes)
      .Field("temperature", static_cast<int32_t>(r.status.temperature))
      .Field("tickets_cut", static_cast<uint32_t>(r.status.tickets_cut))
      .Field("firmware", r.reading.firmware);
  json.Key("confirmed_job");
  // Null when no job has been confirmed.
  if (r.reading.confirmed_job) {
    json.Number(*r.reading.confirmed_job);
  } else {
    json.Null();
  }
  json.Key("jobs").BeginArray();
  for (const JobState &job : r.jobs) JobToJson(json, job);
  json.EndArray().EndObject().Print();
}

void PrintText(const Report &r) {
  std::printf("printer      %s\n", Printable(r.reading.printer).c_str());
  std::string state = ReadinessWord(r.readiness);
  if (r.readiness == Readiness::kNotReady) state += ": " + Join(r.status.faults);
  if (r.readiness == Readiness::kNoStatus) {
    state += ": " + NoStatusReason(r.reading);
    // In the no-status state the faults from the last stored word are still shown, but only if a
    // word was ever read.
    if (r.reading.age_ms && !r.status.faults.empty())
      state += "; last reported: " + Join(r.status.faults);
  }
  std::printf("state        %s\n", state.c_str());
  if (!r.status.warnings.empty()) std::printf("warnings     %s\n", Join(r.status.warnings).c_str());
  if (!r.status.notes.empty()) std::printf("notes        %s\n", Join(r.status.notes).c_str());
  std::printf("port         %s (%s)\n", Printable(r.reading.port).c_str(),
              r.device.empty() ? "no device" : Printable(r.device).c_str());
  std::printf("monitor      %s\n", r.reading.monitor_state.c_str());
  const PortReportText &noted = r.reading.port_report;
  if (!noted.state.empty())
    std::printf("port state   %s%s\n", Printable(noted.state).c_str(),
                r.reading.monitor_running ? "" : " (when the monitor last ran)");
  if (!noted.connection_error.empty())
    std::printf("line error   %s\n", Printable(noted.connection_error).c_str());
  if (!noted.last_job.empty()) std::printf("last job     %s\n", Printable(noted.last_job).c_str());
  if (r.reading.age_ms) {
    std::printf("status word  %08X, read %u ms ago\n", r.status.word, *r.reading.age_ms);
  } else {
    std::printf("status word  none yet\n");
  }
  std::printf("temperature  %d °C\n", r.status.temperature);
  std::printf("tickets cut  %u (counted modulo 32)\n", r.status.tickets_cut);
  std::printf("firmware     %s\n", Printable(r.reading.firmware).c_str());
  if (r.reading.confirmed_job) {
    std::printf("confirmed    job %02u\n", *r.reading.confirmed_job);
  } else {
    std::printf("confirmed    none\n");
  }
  for (const JobState &job : r.jobs) {
    // Confirmed jobs are left out of the list.
    if (job.state == "confirmed") continue;
    std::printf("job %02u       %s%s\n", job.number, job.state.c_str(),
                job.failed ? (": " + job.reason).c_str() : "");
  }
}

int ExitCodeOf(Readiness readiness) {
  switch (readiness) {
    case Readiness::kReady:
      return 0;
    case Readiness::kNotReady:
      return kExitNotReady;
    case Readiness::kNoStatus:
      return kExitNoStatus;
  }
  // Reached only for a value outside the three enumerators.
  return kExitNoStatus;
}

// Set only by the signal handlers; volatile sig_atomic_t lets the watch loop see the change.
volatile std::sig_atomic_t g_stop = 0;

void Status(const std::string &printer, bool json, bool watch, unsigned interval_ms) {
  RequireMachine();
  if (!watch) {
    const Report report = Gather(printer);
    json ? PrintJson(report) : PrintText(report);
    // The report is printed before the exit code is raised, so a not-ready printer still shows its
    // state.
    if (const int code = ExitCodeOf(report.readiness); code != 0) throw ExitWith(code);
    return;
  }
  // Captureless lambdas turn into plain handler functions. Ctrl+C then ends the loop after the
  // current sleep and print instead of killing the process, so output is flushed.
  std::signal(SIGINT, [](int) { g_stop = 1; });
  std::signal(SIGTERM, [](int) { g_stop = 1; });
  const bool terminal = StdoutIsTerminal();
  while (!g_stop) {
    const Report report = Gather(printer);
    if (json) {
      PrintJson(report);  // one JSON text a line
    } else {
      // ANSI cursor-home and clear-screen, sent only to a terminal so that piped output stays
      // plain text.
      if (terminal) std::printf("\033[H\033[2J");  // a fresh screen for each reading
      PrintText(report);
      std::printf(terminal ? "\n(refreshing every %u ms; Ctrl+C ends)\n" : "\n", interval_ms);
    }
    std::fflush(stdout);
    platform::SleepMs(interval_ms);
  }
}

void Job(const std::string &printer, int number, bool json) {
  RequireMachine();
  // Job numbers 0 to 30 fit in a uint8_t before the call.
  if (number < 0 || number > 30) throw UsageError("a job number runs from 0 to 30");
  const JobState job = ReadJob(printer, static_cast<uint8_t>(number));
  if (json) {
    JsonOut out;
    out.BeginObject().Field("printer", printer).Key("job");
    JobToJson(out, job);
    out.EndObject().Print();
  } else {
    std::printf("job %02d on %s: %s (bits %02X: %s)%s\n", number, Printable(printer).c_str(),
                job.state.c_str(), job.bits, JobBitsInWords(job.bits).c_str(),
                job.failed ? ("\n  " + job.reason).c_str() : "");
  }
  // A failed job prints its reason first and then exits with kExitNotReady.
  if (job.failed) throw ExitWith(kExitNotReady);
}

void Queue(const std::string &printer, bool purge, bool json) {
  RequireMachine();
  // A negative count means the name is not a K-72 printer; the count is taken before a purge, so
  // "purged" reports that same count.
  const int count = K72Sdk_PmGetSpoolerJobCount(printer.c_str());
  if (count < 0) throw CommandError(Quote(printer) + " is not a K-72 printer of this machine");
  if (purge && !K72Sdk_PmClearSpooler(printer.c_str()))
    throw CommandError("the spooler refused to purge " + Quote(printer));
  if (json) {
    JsonOut out;
    out.BeginObject().Field("printer", printer).Field("queued", static_cast<int32_t>(count));
    if (purge) out.Field("purged", static_cast<int32_t>(count));
    out.EndObject().Print();
  } else {
    std::printf("%s: %s %d job%s\n", Printable(printer).c_str(), purge ? "purged" : "queued", count,
                count == 1 ? "" : "s");
  }
}

void Version(bool json) {
  RequireMachine();
  // 64 bytes hold the version text read from the driver.
  char text[64];
  if (!K72Sdk_GpGetVersion(text, sizeof text))
    throw CommandError("the driver is not installed on this machine (no version of K72RC.dll)");
  if (json) {
    JsonOut().BeginObject().Field("driver_version", text).EndObject().Print();
  } else {
    std::printf("%s\n", text);
  }
}

}  // namespace

void AddStatusCommands(CLI::App &app) {
  // printer and json are shared by all four subcommands. Each callback captures the shared
  // pointers by value, which keeps the storage alive after this function returns.
  auto printer = std::make_shared<std::string>();
  auto json = std::make_shared<bool>(false);

  CLI::App *status = app.add_subcommand(
      "status",
      "The printer's state in words: ready, its faults, its jobs (exit 3 not ready, "
      "4 no recent status)");
  auto watch = std::make_shared<bool>(false);
  // Refresh every 500 ms unless --interval says otherwise.
  auto interval = std::make_shared<unsigned>(500);
  status->add_option("PRINTER", *printer, "A K-72 printer")->required();
  status->add_flag("--json", *json, "One JSON object (with --watch: one a line)");
  status->add_flag("--watch", *watch, "Refresh until Ctrl+C");
  status->add_option("--interval", *interval, "Milliseconds between refreshes (50 to 60000)")
      ->check(CLI::Range(50u, 60000u));
  status->callback([=] { Status(*printer, *json, *watch, *interval); });

  CLI::App *job =
      app.add_subcommand("job", "How a job number is doing; a failed job says why (exit 3)");
  auto number = std::make_shared<int>(0);
  job->add_option("PRINTER", *printer, "A K-72 printer")->required();
  job->add_option("JOB", *number, "The job number (0 to 30) that printing handed out")->required();
  job->add_flag("--json", *json, "Answer as JSON");
  job->callback([=] { Job(*printer, *number, *json); });

  CLI::App *queue = app.add_subcommand("queue", "How many jobs wait; --purge deletes them");
  auto purge = std::make_shared<bool>(false);
  queue->add_option("PRINTER", *printer, "A K-72 printer")->required();
  queue->add_flag("--purge", *purge, "Delete every job of the queue");
  queue->add_flag("--json", *json, "Answer as JSON");
  queue->callback([=] { Queue(*printer, *purge, *json); });

  CLI::App *version = app.add_subcommand("version", "The installed driver's version text");
  version->add_flag("--json", *json, "Answer as JSON");
  version->callback([=] { Version(*json); });
}

}  // namespace k72::cli
