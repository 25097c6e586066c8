// Everything the port monitor does for one port, on a thread of its own: the line to the
// printer (device_link.h), the direct I/O pipe "K72PM-PORT-" + port name with one client at a
// time (client_session.h), the port's spooler jobs (job_run.h) and the printer's status in the
// status records of the port's printers (status_records.h).
//
// The port has one owner at a time, so bytes of a client and of a job never mix on the line:
// a client from the moment the pipe took it until it closes or goes, or a job from its first
// byte until the printer's confirmation. A client that arrives while a job runs waits (its
// requests are read and answered once the job is done); jobs wait while a client holds the
// port. When nobody owns the port the worker asks the printer for its status about every
// poll_interval (1D 61 16, answered at once) and stores the answer with its tick stamp, and for
// its firmware version (1D 61 01) after every connection and every client (a client may have
// loaded new firmware). A line that answers nothing leaves the stamp to age.
//
// A job is taken only on a line whose printer has answered a status request since the
// connection was made (a printer busy with another host accepts a connection and closes it
// without a word), and only while that answer shows the printer able to print: while it reports
// power off, out of paper, cover open, a paper jam or a fatal error, the port's queue is held,
// logged once and shown in the port's report (port_report.h), and the waiting jobs go out once an
// answer shows the printer ready again.
//
//   PortWorker worker("K72PORT1", options);
//   worker.Start("tcp:127.0.0.1:9100", {"K-72 Receipt"});   // false: the pipe is taken
//   worker.Update("tcp:127.0.0.1:9100", {"K-72 Receipt", "K-72 Kitchen"});
//   worker.NotifyJobs();                                     // a job may wait
//   worker.Stop();
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "K72Platform/pipe.h"
#include "K72Platform/spooler.h"

namespace k72::monitor {

class ClientSession;
class DeviceLink;
class JobRun;
class PortReport;

struct PortOptions {
  std::chrono::milliseconds poll_interval{500};
  // How often the spooler is asked for jobs when nothing announced one.
  std::chrono::milliseconds job_check_interval{500};
};

class PortWorker {
 public:
  using Clock = std::chrono::steady_clock;

  // The pipe of port: "\\.\pipe\K72PM-PORT-" + port.
  static std::string PipeName(const std::string &port);

  PortWorker(std::string port, std::shared_ptr<platform::SpoolerBackend> spooler,
             PortOptions options);
  ~PortWorker();
  PortWorker(const PortWorker &) = delete;
  PortWorker &operator=(const PortWorker &) = delete;

  // Takes the port's pipe and starts the threads. False (with the platform's last error) when
  // the pipe cannot be had.
  bool Start(const std::string &device, const std::vector<std::string> &printers);
  // A new device text and printer list (from the machine's spooler).
  void Update(const std::string &device, const std::vector<std::string> &printers);
  // A job may have been spooled: the spooler is asked again soon.
  void NotifyJobs();
  // Asks the threads to end without waiting for them (to stop several ports at once).
  void BeginStop();
  // Ends the threads; a job still being sent goes back to the queue.
  void Stop();

  const std::string &port() const { return port_; }

 private:
  enum class Probe { kNone, kStatus, kVersion };

  void Wake();
  void AcceptLoop();
  void Run();
  void TakeSettings();
  void TakeClient(Clock::time_point now);
  void AdvanceOwner(Clock::time_point now);
  void StartProbe(Probe probe, Clock::time_point now);
  void AdvanceProbe(Clock::time_point now);
  Clock::time_point NextWake(Clock::time_point now) const;
  // Why jobs cannot go out now ("" when they can), and the report of it.
  std::string HoldReason() const;
  void UpdateReport();

  const std::string port_;
  std::shared_ptr<platform::SpoolerBackend> spooler_;
  const PortOptions options_;
  platform::PipeServer server_;
  int wake_fd_ = -1;
  std::thread worker_;
  std::thread acceptor_;
  std::atomic<bool> stopping_{false};

  // Shared with the other threads, under mutex_.
  std::mutex mutex_;
  std::condition_variable port_free_;
  std::string device_setting_;
  std::vector<std::string> printers_setting_;
  bool settings_changed_ = false;
  bool jobs_announced_ = false;
  platform::PipeConnection arrived_;  // a client the pipe took, for the worker
  bool client_held_ = false;          // from Accept() until the worker ends its session

  // The worker thread's own.
  std::unique_ptr<DeviceLink> link_;
  std::vector<std::string> printers_;
  std::unique_ptr<ClientSession> session_;
  bool session_started_ = false;
  std::unique_ptr<JobRun> job_;
  Probe probe_ = Probe::kNone;
  Clock::time_point probe_deadline_{};
  std::string version_text_;
  bool version_wanted_ = true;
  bool status_answered_ = false;  // the last status request was answered
  uint8_t last_status_[4] = {};   // that answer
  std::string held_for_;          // the hold last logged
  uint32_t take_error_ = 0;       // the spooler's last refusal, logged once
  std::unique_ptr<PortReport> report_;
  uint64_t probed_generation_ = 0;
  Clock::time_point next_status_poll_{};
  Clock::time_point next_job_check_{};
  Clock::time_point fast_job_checks_until_{};
  uint64_t clients_ = 0;
};

}  // namespace k72::monitor
