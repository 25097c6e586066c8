/*
 * Reads what a K-72 printer last reported and puts it into words. ReadPrinter() opens the printer
 * (refusing other drivers), reads its status record through the toolbox, and adds the port
 * monitor's registry notes and the spooler service's state; DecodeStatus() splits the status word
 * into power, temperature, cut count and severity-sorted flags, and Assess() judges readiness from
 * the status's age and faults. The job calls read the same record and classify each job number's
 * bits, asking the SDK whether a job failed.
 */
#include "printer_state.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "K72Platform/service.h"
#include "K72Platform/spooler.h"
#include "K72SDK.h"
#include "K72TB.h"
#include "commands.h"
#include "output.h"

namespace k72::cli {
namespace {

namespace kp = k72::platform;

// Every flag of the status bytes, faults first: the order in which they are listed.
constexpr StatusFlag kFlags[] = {
    {0, 0, "fatal_error", "fatal error", Severity::kFault},
    {1, 7, "cover_open", "cover open", Severity::kFault},
    {0, 6, "paper_out", "out of paper", Severity::kFault},
    {0, 4, "paper_jam", "paper jam", Severity::kFault},
    {0, 3, "printout_incomplete", "last printout incomplete", Severity::kFault},
    {0, 5, "paper_low", "paper low", Severity::kWarning},
    {0, 2, "temperature_alert", "temperature alert", Severity::kWarning},
    {3, 1, "upload_refused", "last upload refused", Severity::kWarning},
    {0, 1, "presenting", "presenting a ticket", Severity::kNote},
    {1, 6, "busy", "busy", Severity::kNote},
    {3, 0, "upload_open", "upload in progress", Severity::kNote},
    {3, 2, "write_protected", "flash write-protected", Severity::kNote},
    {3, 3, "firmware_waiting", "firmware verified, waiting for the upload end", Severity::kNote},
};

// Index i names bit i of a job's status bits.
constexpr const char *kJobBitWords[5] = {"spooling", "spooled", "printing", "printed", "confirmed"};

// Opens a K-72 printer of the machine; throws a one-line CommandError otherwise.
K72PrinterHandle *OpenK72Printer(const std::string &printer, kp::PrinterInfo2 *info) {
  K72PrinterHandle *handle = kp::OpenPrinter(printer, kp::kPrinterAllAccess);
  if (handle == nullptr) {
    if (kp::LastError() == kp::kErrorInvalidPrinterName)
      throw CommandError("no printer named " + Quote(printer) + " (see 'k72 printer list')");
    ThrowLastError("cannot open printer " + Quote(printer));
  }
  // The driver name must equal the SDK's exactly; on failure the handle is closed before throwing,
  // so a returned handle is the caller's to close.
  if (!kp::GetPrinter(handle, info) || info->driverName != K72Sdk_PmGetDriverName()) {
    kp::ClosePrinter(handle);
    throw CommandError(Quote(printer) + " is not a K-72 printer of this machine");
  }
  return handle;
}

bool ReadRecord(const std::string &printer, K72PrinterStatus *record, kp::PrinterInfo2 *info) {
  K72PrinterHandle *handle = OpenK72Printer(printer, info);
  // The handle is closed whether or not the read worked; info stays filled for the caller's port
  // lookup.
  const bool read = K72Tb_RdPrinterStatus(handle, record, sizeof *record, 1, 0) != 0;
  kp::ClosePrinter(handle);
  return read;
}

// Where the port monitor notes what it tells users about each port.
constexpr std::string_view kPortReportKey = "Software\\VOLKENROD\\K72PM\\Ports";

std::string RegistryText(kp::Registry &registry, kp::RegistryKey key, std::string_view name) {
  kp::RegistryValue value;
  // A missing value and a non-string value both read as empty.
  if (registry.GetValue(key, name, &value) != 0) return "";
  return value.AsString().value_or("");
}

// The reason the monitor noted for the port's last job when that job is this one: its outcome
// reads "job ID 'DOCUMENT [NN]' of 'PRINTER': printed, not confirmed: WHY".
std::string NotedReason(const std::string &last_job, const std::string &printer, uint8_t number) {
  // For job 7 of printer Front the text sought is " [07]' of 'Front': ", so "job 12 'Receipt [07]'
  // of 'Front': printed, not confirmed: cover open" yields "printed, not confirmed: cover open";
  // another job's note yields "".
  char tag[16];
  std::snprintf(tag, sizeof tag, " [%02u]' of '", number);
  const std::string of = tag + printer + "': ";
  const size_t at = last_job.find(of);
  return at == std::string::npos ? "" : last_job.substr(at + of.size());
}

// Why the printer did not confirm a job: the monitor's note of the job when it is the port's
// last one, else what the printer's stored status tells (the monitor stores the printer's answer
// to its confirmation request as the printer's status).
std::string NotConfirmedReason(uint32_t status) {
  // Faults cover open and out of paper give "the printer did not confirm it (cover open, out of
  // paper)".
  const DecodedStatus decoded = DecodeStatus(status);
  if (decoded.faults.empty()) return "the printer did not confirm it";
  std::string words;
  for (const std::string &fault : decoded.faults) words += (words.empty() ? "" : ", ") + fault;
  return "the printer did not confirm it (" + words + ")";
}

// The state of a job number with bits; whether it failed is the SDK's judgement (the job left
// the printer's queue without the printer's confirmation).
JobState Classify(const std::string &printer, uint8_t number, uint32_t bits, uint32_t status,
                  const PortReportText &report) {
  JobState job;
  job.number = number;
  job.bits = bits;
  // The SDK is asked, with a zero wait, only when some bit is set; -1 marks the job failed.
  job.failed = bits != 0 && K72Sdk_PmWaitJob(printer.c_str(), number, K72_JOB_CONFIRMED, 0) == -1;
  // The branches run in this order, so a confirmed job never reads as failed; a failed job takes
  // the monitor's note first, then the stored status if printed, else the cancelled-or-purged
  // wording.
  if (bits & K72_JOB_CONFIRMED) {
    job.state = "confirmed";
  } else if (job.failed) {
    job.state = "failed";
    job.reason = NotedReason(report.last_job, printer, number);
    if (job.reason.empty())
      job.reason = (bits & K72_JOB_PRINTED)
                       ? NotConfirmedReason(status)
                       : "it left the queue before it was printed (cancelled or purged)";
  } else if (bits & K72_JOB_PRINTED) {
    job.state = "waiting for confirmation";
  } else if (bits & K72_JOB_PRINTING) {
    job.state = "printing";
  } else if (bits & K72_JOB_SPOOLED) {
    // The monitor holds the port's queue while the printer cannot print.
    job.state =
        report.state.rfind("holding queue", 0) == 0 ? "waiting: " + report.state : "spooled";
  } else if (bits & K72_JOB_SPOOLING) {
    job.state = "spooling";
  } else {
    // Reached only through ReadJob(), since ReadJobs() skips numbers without bits.
    job.state = "not handed out";
  }
  return job;
}

// only below zero lists every number with a bit set; otherwise just that number, even without
// bits. The port report is read once for all jobs.
std::vector<JobState> ReadNumbers(const std::string &printer, int only) {
  K72PrinterStatus record{};
  kp::PrinterInfo2 info;
  if (!ReadRecord(printer, &record, &info))
    ThrowLastError("cannot read the status record of " + Quote(printer));
  const PortReportText report = ReadPortReport(info.portName);
  std::vector<JobState> jobs;
  for (int n = 0; n < K72TB_JOB_NUMBERS; ++n) {
    if (only >= 0 && n != only) continue;
    const uint32_t bits = record.jobStatus[n];
    if (bits == 0 && only < 0) continue;
    jobs.push_back(Classify(printer, static_cast<uint8_t>(n), bits, record.printerStatus, report));
  }
  return jobs;
}

}  // namespace

DecodedStatus DecodeStatus(uint32_t word) {
  DecodedStatus status;
  status.word = word;
  status.power_on = (word & 0x80u) != 0;
  // Values from 0x56 up lose 0x80, so 0x7F gives -1 and 0x56 gives -42, while 0x55 stays 85; the
  // cut count takes byte 1's low five bits, 0 to 31.
  const uint8_t byte2 = static_cast<uint8_t>(word >> 16) & 0x7F;
  status.temperature = byte2 >= 0x56 ? static_cast<int>(byte2) - 0x80 : byte2;
  status.tickets_cut = (word >> 8) & 0x1F;
  // No power bit makes power off the first fault. Example: 0x00008080 has the power bit and bit 15
  // (byte 1, bit 7), giving temperature 0, no tickets cut and the single fault cover open.
  if (!status.power_on) status.faults.push_back("power off or not connected");
  for (const StatusFlag &flag : kFlags) {
    if (!(word & (1u << (flag.byte * 8 + flag.bit)))) continue;
    status.flags.push_back(&flag);
    (flag.severity == Severity::kFault     ? status.faults
     : flag.severity == Severity::kWarning ? status.warnings
                                           : status.notes)
        .push_back(flag.words);
  }
  return status;
}

PortReportText ReadPortReport(const std::string &port) {
  PortReportText report;
  std::shared_ptr<kp::Registry> registry = kp::Registry::ForMachine();
  kp::RegistryKey key;
  // No registry or no key for the port gives an all-empty report.
  if (!registry || registry->OpenKey(kp::kHkeyLocalMachine,
                                     std::string(kPortReportKey) + "\\" + port, &key) != 0)
    return report;
  report.state = RegistryText(*registry, key, "State");
  report.connection_error = RegistryText(*registry, key, "Last Connection Error");
  report.last_job = RegistryText(*registry, key, "Last Job");
  return report;
}

DecodedStatus DecodeReading(const PrinterReading &reading) {
  // Without a time stamp the word is kept but not decoded, so no faults, not even power off; a
  // present age of zero still decodes.
  if (reading.age_ms) return DecodeStatus(reading.status);
  DecodedStatus none;
  none.word = reading.status;
  return none;
}

PrinterReading ReadPrinter(const std::string &printer) {
  PrinterReading reading;
  reading.printer = printer;
  K72PrinterStatus record{};
  kp::PrinterInfo2 info;
  if (!ReadRecord(printer, &record, &info))
    ThrowLastError("cannot read the status record of " + Quote(printer));
  reading.port = info.portName;
  reading.port_report = ReadPortReport(info.portName);
  reading.status = record.printerStatus;
  // A zero time stamp leaves age_ms empty.
  if (record.statusTimeStamp != 0) reading.age_ms = K72Tb_LtTimGetAgeMs(record.statusTimeStamp);
  // strnlen keeps the copy inside the field even without a terminator.
  reading.firmware.assign(record.firmwareVersion,
                          strnlen(record.firmwareVersion, sizeof record.firmwareVersion));
  if (record.confirmedJobNumber != K72_JOB_NONE) reading.confirmed_job = record.confirmedJobNumber;
  // An unknown service state counts as stopped.
  const std::optional<kp::ServiceState> state = kp::QueryServiceState(kp::kSpoolerService);
  reading.monitor_running = state == kp::ServiceState::kRunning;
  switch (state.value_or(kp::ServiceState::kStopped)) {
    case kp::ServiceState::kRunning:
      reading.monitor_state = "running";
      break;
    case kp::ServiceState::kStartPending:
      reading.monitor_state = "starting";
      break;
    case kp::ServiceState::kStopPending:
      reading.monitor_state = "stopping";
      break;
    case kp::ServiceState::kStopped:
      reading.monitor_state = "stopped";
      break;
  }
  return reading;
}

// No age, or one above kStaleStatusMs, gives no status whatever the faults; since power off is a
// fault, a fresh power-off status is not ready.
Readiness Assess(const PrinterReading &reading, const DecodedStatus &status) {
  // The age alone decides: a monitor run in the foreground is no service, yet it reads the
  // printer all the same.
  if (!reading.age_ms || *reading.age_ms > kStaleStatusMs) return Readiness::kNoStatus;
  return status.faults.empty() ? Readiness::kReady : Readiness::kNotReady;
}

const char *ReadinessWord(Readiness readiness) {
  switch (readiness) {
    case Readiness::kReady:
      return "ready";
    case Readiness::kNotReady:
      return "not ready";
    case Readiness::kNoStatus:
      return "no status";
  }
  return "no status";
}

std::string NoStatusReason(const PrinterReading &reading) {
  // Tried in order: service not running, a noted connection error, never reached, else whole
  // seconds of age, so 65400 ms reads "65 s".
  if (!reading.monitor_running)
    return "the port monitor is " + reading.monitor_state + " (start it with 'k72 monitor start')";
  const std::string &line_error = reading.port_report.connection_error;
  if (!line_error.empty()) return "the port monitor cannot reach the printer: " + line_error;
  if (!reading.age_ms) return "the port monitor has not reached the printer yet";
  return "the printer has not answered for " + std::to_string(*reading.age_ms / 1000) +
         " s (is it switched on and its device right?)";
}

JobState ReadJob(const std::string &printer, uint8_t number) {
  // number must be below K72TB_JOB_NUMBERS so that ReadNumbers() returns its one entry.
  return ReadNumbers(printer, number).front();
}

std::vector<JobState> ReadJobs(const std::string &printer) {
  return ReadNumbers(printer, -1);
}

std::string JobBitsInWords(uint32_t bits) {
  std::string words;
  // Bits 0 to 4 only: 0x0B gives "spooling, spooled, printed", no bit gives "none".
  for (int bit = 0; bit < 5; ++bit)
    if (bits & (1u << bit)) words += (words.empty() ? "" : ", ") + std::string(kJobBitWords[bit]);
  return words.empty() ? "none" : words;
}

void NoteWhenNoMonitor(const std::string &printer) {
  try {
    const PrinterReading reading = ReadPrinter(printer);
    // A monitor run in the foreground is no service, but it keeps the status fresh.
    if (reading.monitor_running || (reading.age_ms && *reading.age_ms <= kStaleStatusMs)) return;
    std::fprintf(stderr,
                 "note: the port monitor is %s: the job waits in the queue until it runs "
                 "('k72 monitor start')\n",
                 reading.monitor_state.c_str());
  } catch (const CommandError &) {
    // The job is queued; a printer that cannot be read now needs no second message.
  }
}

void JobToJson(JsonOut &json, const JobState &job) {
  json.BeginObject()
      .Field("number", static_cast<uint32_t>(job.number))
      .Field("bits", job.bits)
      .Field("bit_words", JobBitsInWords(job.bits))
      .Field("state", job.state)
      .Field("failed", job.failed);
  if (job.failed) json.Field("reason", job.reason);
  json.EndObject();
}

}  // namespace k72::cli
