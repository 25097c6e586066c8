// The whole printing chain for a benchmark: a virtual printer listening on loopback TCP, a K-72
// printer on a throwaway machine leading to it, and the port monitor serving it, both programs
// stopped when the chain goes away. Needs K72_VIRTUAL_PRINTER_PROGRAM and K72_PM_PROGRAM.
//
//   k72::bench::BenchMachine machine("k72-my-bench");
//   k72::bench::PrinterChain chain(machine, "K-72 Bench", {"--speed", "240"});
//   if (!chain.ok()) return 1;            // the printer answers a status request by now
//   PrinterConnection c = K72Sdk_PioPrinterOpen("K-72 Bench", 5000);
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "K72Platform/tick.h"
#include "K72SDK.h"
#include "bench_machine.h"

namespace k72::bench {

// Starts args[0] with args, its standard output on a pipe (*stdout_fd) and its errors
// discarded; aborts when the pipe cannot be made.
inline pid_t Spawn(std::vector<std::string> args, int *stdout_fd) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) std::abort();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    std::vector<char *> argv;
    for (std::string &arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  *stdout_fd = out[0];
  return pid;
}

class PrinterChain {
 public:
  // printer_args go to the virtual printer after its --listen option.
  PrinterChain(BenchMachine &machine, const std::string &printer,
               const std::vector<std::string> &printer_args = {}) {
    if (!machine.ok()) return;
    std::vector<std::string> args = {K72_VIRTUAL_PRINTER_PROGRAM, "--listen", "tcp:127.0.0.1:0"};
    args.insert(args.end(), printer_args.begin(), printer_args.end());
    printer_pid_ = Spawn(args, &printer_stdout_);
    std::string text;
    while (text.find("ready\n") == std::string::npos) {
      char buffer[256];
      const ssize_t n = ::read(printer_stdout_, buffer, sizeof buffer);
      if (n <= 0) return;
      text.append(buffer, static_cast<size_t>(n));
    }
    const size_t at = text.find("listen ");
    if (at == std::string::npos) return;
    const std::string device = text.substr(at + 7, text.find('\n', at) - at - 7);
    if (!machine.AddPrinter(printer, "K72PORT1", device)) return;
    monitor_pid_ = Spawn({K72_PM_PROGRAM}, &monitor_stdout_);
    ok_ = Answers(printer);
  }
  ~PrinterChain() {
    for (const pid_t pid : {monitor_pid_, printer_pid_}) {
      if (pid <= 0) continue;
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
  PrinterChain(const PrinterChain &) = delete;
  PrinterChain &operator=(const PrinterChain &) = delete;

  // Whether the printer answered a status request through the monitor.
  bool ok() const { return ok_; }

 private:
  // The line is up once a connection opens and the printer answers; tries for 5 s or more.
  static bool Answers(const std::string &printer) {
    static const uint8_t status[] = {0x1D, 0x61, 0x16};
    for (int i = 0; i < 500; ++i) {
      PrinterConnection c = K72Sdk_PioPrinterOpen(printer.c_str(), 1000);
      uint8_t answer[4];
      const bool up = c != nullptr && K72Sdk_PioPrinterWrite(c, status, 3, 1000) == 3 &&
                      K72Sdk_PioPrinterRead(c, answer, 4, 1000) == 4;
      if (c != nullptr) K72Sdk_PioPrinterClose(c);
      if (up) return true;
      k72::platform::SleepMs(10);
    }
    return false;
  }

  pid_t printer_pid_ = -1;
  pid_t monitor_pid_ = -1;
  int printer_stdout_ = -1;
  int monitor_stdout_ = -1;
  bool ok_ = false;
};

}  // namespace k72::bench
