// What the port monitor tells users about each port, kept in the machine registry so that the
// users' commands (k72 status, k72 jobs, k72 job) can show it while the monitor runs and after:
//
//   HKLM\Software\VOLKENROD\K72PM\Ports\<port>
//     "State"                  "ready", "holding queue: paper out", "holding queue: cover open",
//                              "holding queue: power off", "holding queue: fatal error",
//                              "holding queue: paper jam", "waiting for the printer to answer",
//                              "no connection", "no device"
//     "Last Connection Error"  the last failure of the line, "" once a connection answered
//     "Last Job"               the outcome of the last job that ended or went back, e.g.
//                              "job 12 'Receipt [07]' of 'K-72 Receipt': printed, not confirmed:
//                              the printer went away before it confirmed the job"
//     "Updated"                milliseconds since 1970-01-01 UTC of the last change (as text)
//
// Values are written only when they change; a failure to write is logged once and never stops
// the port's work.
//
//   k72::monitor::PortReport report("K72PORT1");
//   report.SetState("holding queue: paper out");
//   report.SetLastJob("job 3 'Receipt [01]' of 'K-72 Receipt': confirmed");
#pragma once

#include <string>
#include <string_view>

namespace k72::monitor {

inline constexpr std::string_view kPortReportKey = "Software\\VOLKENROD\\K72PM\\Ports";

class PortReport {
 public:
  explicit PortReport(std::string port) : port_(std::move(port)) {}

  void SetState(const std::string &state);
  void SetConnectionError(const std::string &error);
  void SetLastJob(const std::string &outcome);

 private:
  void Write(std::string_view name, const std::string &text);

  std::string port_;
  std::string state_ = "\x01";  // nothing written yet
  std::string connection_error_ = "\x01";
  bool write_failed_ = false;
};

}  // namespace k72::monitor
