// The port monitor K72PM as a whole: one PortWorker for every port that a printer of the machine
// prints on, kept in step with the machine's spooler (printers and ports added, removed, devices
// changed are picked up within rescan_interval), woken when a job is spooled, and stopped in
// order on SIGTERM, SIGINT or SIGHUP. One monitor serves a machine at a time.
//
//   k72::monitor::MonitorOptions options;
//   options.service = "spooler";   // report the service states of the machine's "spooler"
//   return k72::monitor::Monitor(options).Run();
#pragma once

#include <chrono>
#include <string>

#include "port_worker.h"

namespace k72::monitor {

struct MonitorOptions {
  PortOptions port;
  std::chrono::milliseconds rescan_interval{1000};
  // When not empty: the service whose states the monitor reports (running once every port's pipe
  // is served, stop pending when it is asked to stop).
  std::string service;
};

class Monitor {
 public:
  explicit Monitor(MonitorOptions options) : options_(std::move(options)) {}
  // Serves until a stop signal; the exit code: 0, or 1 when the monitor cannot start (no
  // machine, another monitor serves it).
  int Run();

 private:
  MonitorOptions options_;
};

}  // namespace k72::monitor
