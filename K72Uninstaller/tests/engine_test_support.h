// What the removal engine's tests share: a task owner that records every text, and a machine
// with K-72 printers, jobs and a spooler service (files, printers and processes that hold files
// open come from the platform's test headers).
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/service.h"
#include "K72Platform/spooler.h"
#include "engine/uninstall_task.h"
#include "temp_machine.h"
#include "test_files.h"
#include "test_printers.h"

namespace k72::uninstaller::testing {

namespace fs = std::filesystem;
namespace kp = k72::platform;

// Pauses short enough for tests; the order of events stays as with the real ones.
inline RemovalPauses FastPauses() {
  RemovalPauses pauses;
  pauses.worker_poll_ms = 1;
  pauses.after_task_ms = 0;
  pauses.step_ms = 0;
  pauses.jobs_open_ms = 0;
  pauses.service_poll_ms = 20;
  return pauses;
}

// Keeps every log text and every status text of the tasks it owns. on_log, when set, sees each
// log text right after it is recorded (tests use it to change the machine at that moment).
class RecordingOwner : public TaskOwner {
 public:
  void AppendLog(std::string line) override {
    lines.push_back(line);
    if (on_log) on_log(line);
  }
  void SetStatus(std::string text) override { statuses.push_back(std::move(text)); }
  const RemovalPauses &pauses() const override { return pause_values; }

  std::string Log() const {
    std::string all;
    for (const std::string &line : lines) all += line;
    return all;
  }

  std::vector<std::string> lines;
  std::vector<std::string> statuses;
  std::function<void(const std::string &)> on_log;
  RemovalPauses pause_values = FastPauses();
};

// Runs task on its own with owner receiving its texts.
inline void RunTask(UninstallTask &task, RecordingOwner &owner) {
  task.set_owner(&owner);
  task.Execute();
  EXPECT_EQ(task.GetState(), kTaskDone);
}

// Registers driver (with the K-72 driver's files when it is that driver) unless the machine
// knows it.
inline void AddDriver(const std::string &driver) {
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  ASSERT_TRUE(spooler);
  std::vector<kp::DriverInfo> drivers;
  ASSERT_TRUE(spooler->EnumDrivers(&drivers));
  for (const kp::DriverInfo &known : drivers)
    if (kp::FoldRegistryName(known.name) == kp::FoldRegistryName(driver)) return;
  kp::DriverInfo info;
  info.name = driver;
  if (driver == kK72Driver) {
    info.driverFile = "K72UD.dll";
    info.configFile = "K72UI.dll";
    info.dataFile = "K72.gpd";
    info.monitor = kp::kPortMonitorName;
  }
  ASSERT_TRUE(spooler->AddDriver(info)) << kp::LastError();
}

// Adds printer name with driver on a port of its own (named port, else "P1", "P2", ...) that
// belongs to monitor.
inline void AddPrinter(const std::string &name, const std::string &driver = kK72Driver,
                       std::string port = {}, std::string_view monitor = kp::kPortMonitorName) {
  static int ports = 0;
  AddDriver(driver);
  if (port.empty()) port = "P" + std::to_string(++ports);
  ASSERT_TRUE(AddTestPrinter({.name = name,
                              .port = port,
                              .device = "tcp:127.0.0.1:9",
                              .driver = driver,
                              .monitor = monitor}));
}

inline std::vector<kp::JobInfo> Jobs(const std::string &printer) {
  std::vector<kp::JobInfo> jobs;
  K72PrinterHandle *handle = kp::OpenPrinter(printer, 0);
  if (handle == nullptr) return jobs;
  kp::EnumJobs(handle, 0, 1000, &jobs);
  kp::ClosePrinter(handle);
  return jobs;
}

inline bool PrinterExists(const std::string &printer) {
  K72PrinterHandle *handle = kp::OpenPrinter(printer, 0);
  if (handle == nullptr) return false;
  kp::ClosePrinter(handle);
  return true;
}

// The "spooler" service runs a program that only waits to be stopped.
inline void ConfigureSpooler() {
  kp::ServiceConfig config;
  config.program = "/bin/sleep";
  config.arguments = {"600"};
  ASSERT_TRUE(kp::ConfigureService(kp::kSpoolerService, config)) << kp::LastError();
}

inline void KillSpooler() {
  if (std::optional<int> pid = kp::ServiceProcessId(kp::kSpoolerService)) {
    ::kill(*pid, SIGKILL);
    for (int i = 0; i < 300 && kp::ServiceProcessId(kp::kSpoolerService); ++i) ::usleep(10000);
  }
}

// What work returns when a user without rights on the machine runs it: the superuser's test
// runs it in a child as "nobody", another user's as itself. The machine's root is opened for
// reading by all first. Empty with a test failure when the child does not finish properly.
inline std::string RunWithoutRights(const fs::path &machine_root,
                                    const std::function<std::string()> &work) {
  ::chmod(machine_root.c_str(), 0755);
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
    const std::string text = work();
    const ssize_t n = ::write(out[1], text.data(), text.size());
    ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 4);
  }
  ::close(out[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) text.append(chunk, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return text;
}

}  // namespace k72::uninstaller::testing
