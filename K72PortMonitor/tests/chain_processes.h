// The whole chain as real processes for integration tests: a temporary machine with K-72
// printers, the virtual printer (K72VirtualPrinter) and the port monitor (K72PM). Used by the
// monitor's and the SDK's tests; K72_PM_PROGRAM and K72_VIRTUAL_PRINTER_PROGRAM name the built
// programs.
//
//   ChainMachine machine;                                   // K72_MACHINE set while it lives
//   VirtualPrinterProcess printer;                          // tcp:127.0.0.1:<any free port>
//   machine.AddPrinter("K-72 Receipt", "K72PORT1", printer.device());
//   MonitorProcess monitor;                                 // serves K72PORT1
//   ASSERT_TRUE(monitor.WaitForPipe("K72PORT1"));
//   printer.Control("set paper-out on");                    // "ok paper-out=on"
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "K72Platform/machine.h"
#include "K72Platform/pipe.h"
#include "K72Platform/spooler.h"
#include "K72TB.h"
#include "test_processes.h"

namespace k72::monitor::testing {

inline constexpr char kK72Driver[] = "VOLKENROD K-72 THERMAL PRINTER";

// Calls condition every few milliseconds until it holds or timeout_ms pass; its last result.
inline bool WaitFor(const std::function<bool()> &condition, int timeout_ms = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A temporary machine (K72_MACHINE points at it while the object lives) with the K-72 driver.
class ChainMachine {
 public:
  ChainMachine() {
    std::string pattern = (std::filesystem::temp_directory_path() / "k72-chain-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    root_ = pattern;
    ::setenv("K72_MACHINE", root_.c_str(), 1);
    if (platform::MachineStatus made = platform::InitMachine(root_); !made)
      ADD_FAILURE() << made.message;
    spooler_ = platform::MachineSpooler();
    platform::DriverInfo driver;
    driver.name = kK72Driver;
    driver.environment = std::string(platform::kEnvironment);
    EXPECT_TRUE(spooler_ && spooler_->AddDriver(driver));
  }
  ~ChainMachine() {
    spooler_.reset();
    ::unsetenv("K72_MACHINE");
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  ChainMachine(const ChainMachine &) = delete;
  ChainMachine &operator=(const ChainMachine &) = delete;

  // Adds a printer (the port is created, or given the device, as needed).
  void AddPrinter(const std::string &name, const std::string &port, const std::string &device,
                  const std::string &driver = kK72Driver) {
    platform::PortInfo existing;
    if (spooler_->GetPort(port, &existing)) {
      EXPECT_TRUE(spooler_->SetPortDevice(port, device));
    } else {
      EXPECT_TRUE(spooler_->AddPort(port, device));
    }
    if (driver != kK72Driver) {
      platform::DriverInfo other;
      other.name = driver;
      other.environment = std::string(platform::kEnvironment);
      spooler_->AddDriver(other);
    }
    platform::NewPrinter printer;
    printer.name = name;
    printer.port = port;
    printer.driver = driver;
    EXPECT_TRUE(spooler_->AddPrinter(printer)) << name;
  }

  // The printer's status record as the toolbox reads it (defaults when none is stored).
  K72PrinterStatus StatusRecord(const std::string &printer) {
    K72PrinterStatus record{};
    K72PrinterHandle *handle = platform::OpenPrinter(printer, platform::kPrinterAllAccess);
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return record;
    EXPECT_NE(K72Tb_RdPrinterStatus(handle, &record, sizeof record, 1, 0), 0);
    platform::ClosePrinter(handle);
    return record;
  }

  // Spools bytes as one RAW job named document; false when the spooler refused.
  bool Spool(const std::string &printer, const std::string &document,
             const std::vector<uint8_t> &bytes) {
    K72PrinterHandle *handle = platform::OpenPrinter(printer, platform::kPrinterAllAccess);
    if (handle == nullptr) return false;
    uint32_t written = 0;
    const bool ok = platform::StartDocPrinter(handle, document, "RAW") != 0 &&
                    platform::WritePrinter(handle, bytes, &written) && written == bytes.size() &&
                    platform::EndDocPrinter(handle);
    platform::ClosePrinter(handle);
    return ok;
  }

  size_t QueuedJobs(const std::string &printer) {
    std::vector<platform::JobInfo> jobs;
    K72PrinterHandle *handle = platform::OpenPrinter(printer, platform::kPrinterAllAccess);
    if (handle == nullptr) return 0;
    platform::EnumJobs(handle, 0, 0xFFFFFFFFu, &jobs);
    platform::ClosePrinter(handle);
    return jobs.size();
  }

  const std::filesystem::path &root() const { return root_; }
  platform::SpoolerBackend &spooler() { return *spooler_; }

 private:
  std::filesystem::path root_;
  std::shared_ptr<platform::SpoolerBackend> spooler_;
};

// Reads what fd offers until text holds `until` or timeout_ms pass.
inline bool ReadUntil(int fd, std::string &text, const std::string &until, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (text.find(until) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<size_t>(n));
  }
  return true;
}

// The virtual printer on TCP (port 0: any free port), or on a pseudo-terminal, with a control
// socket; Restart() brings it back on the same port (or terminal path) after Kill().
class VirtualPrinterProcess {
 public:
  enum class Line { kTcp, kPty };

  explicit VirtualPrinterProcess(std::vector<std::string> extra = {}, Line line = Line::kTcp)
      : extra_(std::move(extra)), line_(line) {
    std::string pattern = (std::filesystem::temp_directory_path() / "k72vp-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
    dir_ = pattern;
    EXPECT_TRUE(Launch("tcp:127.0.0.1:0"));
  }
  ~VirtualPrinterProcess() {
    process_.Kill();
    if (control_ >= 0) ::close(control_);
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }
  VirtualPrinterProcess(const VirtualPrinterProcess &) = delete;
  VirtualPrinterProcess &operator=(const VirtualPrinterProcess &) = delete;

  std::string device() const {
    return line_ == Line::kPty ? "pty:" + pty_path() : "tcp:127.0.0.1:" + std::to_string(port_);
  }
  int port() const { return port_; }
  pid_t pid() const { return process_.pid(); }

  void Kill() {
    process_.Kill();
    if (control_ >= 0) ::close(control_);
    control_ = -1;
  }
  bool Restart() { return Launch("tcp:127.0.0.1:" + std::to_string(port_)); }
  // The same, with other options than the first start's.
  bool Restart(std::vector<std::string> extra) {
    extra_ = std::move(extra);
    return Restart();
  }

  // One control command; its reply with every line ("journal" replies included).
  std::string Control(const std::string &command) {
    if (control_ < 0) {
      control_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", control_path().c_str());
      if (::connect(control_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(control_);
        control_ = -1;
        return "error: no control connection";
      }
    }
    const std::string line = command + "\n";
    if (::send(control_, line.data(), line.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(line.size()))
      return "error: control connection lost";
    std::string reply;
    if (!ReadUntil(control_, reply, "\n", 5000)) return reply;
    if (reply.rfind("ok ", 0) == 0 && command.rfind("journal", 0) == 0 &&
        command != "journal-next") {
      const size_t lines = std::stoul(reply.substr(3));
      while (static_cast<size_t>(std::count(reply.begin(), reply.end(), '\n')) < lines + 1) {
        pollfd p{control_, POLLIN, 0};
        if (::poll(&p, 1, 5000) <= 0) break;
        char buffer[65536];
        const ssize_t n = ::read(control_, buffer, sizeof buffer);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
      }
    }
    return reply;
  }

  // The journal lines from sequence number from on (names and hex as PROTOCOL.md writes them).
  std::vector<std::string> Journal(unsigned from = 1) {
    const std::string reply = Control("journal " + std::to_string(from));
    std::vector<std::string> lines;
    size_t at = reply.find('\n');
    while (at != std::string::npos && at + 1 < reply.size()) {
      const size_t end = reply.find('\n', at + 1);
      lines.push_back(reply.substr(at + 1, end - at - 1));
      at = end;
    }
    return lines;
  }
  unsigned JournalNext() {
    const std::string reply = Control("journal-next");
    return reply.rfind("ok ", 0) == 0 ? static_cast<unsigned>(std::stoul(reply.substr(3))) : 0;
  }

 private:
  std::string control_path() const { return (dir_ / "control.sock").string(); }
  std::string pty_path() const { return (dir_ / "line").string(); }

  bool Launch(const std::string &tcp) {
    std::vector<std::string> argv = {K72_VIRTUAL_PRINTER_PROGRAM};
    if (line_ == Line::kPty) {
      argv.insert(argv.end(), {"--pty", pty_path()});
    } else {
      argv.insert(argv.end(), {"--listen", tcp});
    }
    argv.insert(argv.end(), {"--control", "unix:" + control_path()});
    argv.insert(argv.end(), extra_.begin(), extra_.end());
    // A control socket left by a killed printer would stop the new one from starting.
    std::filesystem::remove(control_path());
    // The port of a printer just killed may still be held for a moment.
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (!process_.Start(argv, ProgramProcess::Input::kNone, dir_ / "stderr.log")) return false;
      std::string text;
      if (ReadUntil(process_.stdout_fd(), text, "ready\n", 10000)) {
        const size_t at = text.find("listen tcp:127.0.0.1:");
        if (at != std::string::npos) port_ = std::stoi(text.substr(at + 21));
        return true;
      }
      process_.Kill();
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  std::vector<std::string> extra_;
  Line line_;
  std::filesystem::path dir_;
  ProgramProcess process_;
  int port_ = 0;
  int control_ = -1;
};

// The port monitor for the current machine (K72_MACHINE), logging to monitor.log in the machine.
class MonitorProcess {
 public:
  explicit MonitorProcess(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv = {K72_PM_PROGRAM};
    argv.insert(argv.end(), extra.begin(), extra.end());
    log_ = platform::MachineRoot() / "monitor.log";
    EXPECT_TRUE(process_.Start(argv, ProgramProcess::Input::kNone, log_));
  }
  // Stops the monitor as the service does (SIGTERM): it must end by itself, cleanly, and its
  // log must hold no sanitizer report (leaks are reported at a clean exit only).
  ~MonitorProcess() {
    if (process_.running()) {
      const int code = process_.Stop(SIGTERM, 10000);
      EXPECT_EQ(code, 0) << "the monitor did not stop cleanly\n" << Log();
    }
    const std::string log = Log();
    EXPECT_EQ(log.find("Sanitizer"), std::string::npos) << log;
    EXPECT_EQ(log.find("runtime error"), std::string::npos) << log;
  }
  MonitorProcess(const MonitorProcess &) = delete;
  MonitorProcess &operator=(const MonitorProcess &) = delete;

  // Waits until the monitor serves the port's pipe.
  bool WaitForPipe(const std::string &port, int timeout_ms = 5000) {
    const std::filesystem::path socket =
        platform::PipeSocketPath("\\\\.\\pipe\\K72PM-PORT-" + port);
    return WaitFor([&] { return std::filesystem::exists(socket); }, timeout_ms);
  }
  int Stop() { return process_.Stop(SIGTERM); }
  std::string Log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  ProgramProcess process_;
  std::filesystem::path log_;
};

}  // namespace k72::monitor::testing
