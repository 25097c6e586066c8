// Services of the machine: long-running programs that the platform starts, watches and stops,
// with the states stopped, start pending, running and stop pending. The machine's "spooler"
// service is the port-monitor daemon; which program it runs is configured here
// (ConfigureService), so the daemon plugs in without changes to its callers.
//
//   namespace kp = k72::platform;
//   kp::ConfigureService("spooler", {.program = "/usr/bin/K72PM", .reports_status = true});
//   if (kp::StartService("spooler"))
//     while (kp::QueryServiceState("spooler") == kp::ServiceState::kStartPending) kp::SleepMs(100);
//   kp::StopService("spooler");
//
// How it works, in the machine's services/ folder:
// - NAME.ini holds the configuration (section [Service]: ImagePath, "Argument 1"...,
//   ReportsStatus, StopWaitMs);
// - NAME.pid holds "pid start-time" of the running program, and the program holds an flock on
//   it through a descriptor it inherits at start: the service runs exactly as long as that lock
//   is held, so a program that dies (or is killed) is stopped at once, and a reused pid is
//   never taken for it. The program must not close inherited descriptors;
// - NAME.state holds the state the program reported (ReportServiceState) and the time of a
//   stop request;
// - NAME.log receives the program's standard output and error.
// The program is started detached (its own session, not a child of the caller), with standard
// input from /dev/null and the caller's environment.
//
// A program with ReportsStatus=0 counts as running as soon as it has started; with 1 it is
// start pending until it reports kRunning. A stop sends SIGTERM; a program still alive
// StopWaitMs after that is killed by the next state query.
// Service names are matched without regard to ASCII case.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k72::platform {

inline constexpr std::string_view kSpoolerService = "spooler";
inline constexpr std::string_view kServicesFolder = "services";

// The numbering of the original platform's service states.
enum class ServiceState : uint32_t {
  kStopped = 1,
  kStartPending = 2,
  kStopPending = 3,
  kRunning = 4,
};

struct ServiceConfig {
  std::filesystem::path program;       // absolute path of the program
  std::vector<std::string> arguments;  // after the program name
  bool reports_status = false;         // start pending until the program reports kRunning
  uint32_t stop_wait_ms = 10000;       // grace between SIGTERM and SIGKILL
};

// Stores the configuration (creates the services folder in the machine when missing). False
// with kErrorInvalidName, kErrorInvalidParameter (no program, a text with a line break),
// kErrorPathNotFound (no machine) or a file error.
bool ConfigureService(std::string_view name, const ServiceConfig &config);

// The stored configuration; nothing when there is none.
std::optional<ServiceConfig> ServiceConfiguration(std::string_view name);

// The "spooler" service always exists; any other once it is configured.
bool ServiceExists(std::string_view name);

// The current state; nothing with kErrorServiceDoesNotExist for an unknown service.
std::optional<ServiceState> QueryServiceState(std::string_view name);

// Starts the program. False with kErrorServiceDoesNotExist, kErrorServiceDisabled (no program
// configured), kErrorServiceAlreadyRunning (not stopped), kErrorFileNotFound or
// kErrorAccessDenied (the program cannot be run), kErrorPathNotFound (no machine).
bool StartService(std::string_view name);

// Asks the program to stop (SIGTERM). False with kErrorServiceNotActive when it is stopped,
// kErrorServiceCannotAcceptCtrl while its start is still being set up, or
// kErrorServiceDoesNotExist. state, when given, gets the state after the request (stopped for a
// service that was not running).
bool StopService(std::string_view name, ServiceState *state = nullptr);

// For the service program itself: records the state it is in (kStartPending, kRunning,
// kStopPending). False with kErrorInvalidParameter for kStopped (a service stops by ending) or
// a file error.
bool ReportServiceState(std::string_view name, ServiceState state);

// The pid of the running program; nothing when it is stopped or not yet known.
std::optional<int> ServiceProcessId(std::string_view name);

}  // namespace k72::platform
