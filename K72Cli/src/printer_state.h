// What k72 knows about a K-72 printer, in words: its four status bytes decoded flag by flag (as
// the printer defines them), whether it is ready, and how its numbered jobs ended, a job the
// printer did not confirm included.
//
//   PrinterReading reading = ReadPrinter("K-72 Receipt");      // throws CommandError if unknown
//   DecodedStatus status = DecodeStatus(reading.status);
//   if (Assess(reading, status) != Readiness::kReady) ...        // status.faults says why
//   for (const JobState &job : ReadJobs("K-72 Receipt")) ...     // job.state "failed", job.reason
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace k72::cli {

// A status older than this is no longer the printer's word (the tools use the same limit).
inline constexpr uint32_t kStaleStatusMs = 10000;

enum class Severity { kFault, kWarning, kNote };

// One bit of the four status bytes (byte 0 in the low byte of the word).
struct StatusFlag {
  int byte;
  int bit;
  const char *key;    // for --json: "cover_open"
  const char *words;  // for people: "cover open"
  Severity severity;  // a fault stops printing; a warning or a note does not
};

struct DecodedStatus {
  uint32_t word = 0;
  bool power_on = false;
  int temperature = 0;                    // °C, from byte 2
  unsigned tickets_cut = 0;               // modulo 32, from byte 1
  std::vector<const StatusFlag *> flags;  // every flag that is set, faults first
  std::vector<std::string> faults;        // words of the faults (power off included)
  std::vector<std::string> warnings;
  std::vector<std::string> notes;
};

DecodedStatus DecodeStatus(uint32_t word);
struct PrinterReading;
// The reading's status decoded; empty (no faults, no flags) when the monitor never stored one.
DecodedStatus DecodeReading(const PrinterReading &reading);

// What the port monitor last noted about a port (empty texts when it noted nothing): its state
// ("ready", "holding queue: cover open", "no connection", ...), the line's last failure and the
// outcome of the port's last job.
struct PortReportText {
  std::string state;
  std::string connection_error;
  std::string last_job;
};
PortReportText ReadPortReport(const std::string &port);

// The status record's share of a printer plus the port monitor's state.
struct PrinterReading {
  std::string printer;
  std::string port;
  uint32_t status = 0;
  std::optional<uint32_t> age_ms;  // none: the monitor never stored a status
  std::string firmware;
  std::optional<uint8_t> confirmed_job;
  bool monitor_running = false;
  std::string monitor_state;  // "running", "stopped", ...
  PortReportText port_report;
};

// Reads the printer's status record (without marking it read). Throws CommandError naming the
// printer when it is not a K-72 printer of the machine.
PrinterReading ReadPrinter(const std::string &printer);

enum class Readiness { kReady, kNotReady, kNoStatus };

// kNoStatus when there is no status or it is older than kStaleStatusMs (the monitor stores one
// every half second while it reaches the printer); kNotReady when the printer reports a fault;
// else kReady.
Readiness Assess(const PrinterReading &reading, const DecodedStatus &status);
const char *ReadinessWord(Readiness readiness);  // "ready", "not ready", "no status"
// Why the status cannot be trusted, when Assess says kNoStatus ("the port monitor is stopped").
std::string NoStatusReason(const PrinterReading &reading);

// A job number's progress and, once it ended without the printer's confirmation, why.
struct JobState {
  uint8_t number = 0;
  uint32_t bits = 0;
  std::string state;  // "spooling", "spooled", "printing", "waiting for confirmation",
                      // "confirmed", "failed"
  bool failed = false;
  std::string reason;  // for a failed job
};

// The job number's state; bits 0 for a number not handed out.
JobState ReadJob(const std::string &printer, uint8_t number);
// Every job number with bits set, in number order.
std::vector<JobState> ReadJobs(const std::string &printer);
// The words of job status bits: "spooled, printing".
std::string JobBitsInWords(uint32_t bits);

// After a job went to the printer's queue: a note on standard error when no port monitor serves
// the printer (the job then waits in the queue), naming the command that starts one.
void NoteWhenNoMonitor(const std::string &printer);

class JsonOut;
// {"number":7,"bits":15,"bit_words":"...","state":"failed","failed":true,"reason":"..."}
void JobToJson(JsonOut &json, const JobState &job);

}  // namespace k72::cli
