// The real chain for the terminal's tests: a temporary machine with the printer "K-72 Receipt"
// on a virtual printer, the port monitor, and standard error caught while workers run under the
// terminal front end (they write their phases and errors there).
//
//   TerminalChain chain;
//   StderrCapture caught;
//   window.OnButton(kIdConnect);
//   EXPECT_NE(caught.Text().find("CONNECTING PRINTER COMPLETED"), std::string::npos);
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "chain_processes.h"

namespace k72::printterminal::testing {

using monitor::testing::ChainMachine;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;
using monitor::testing::WaitFor;

inline constexpr char kChainPrinter[] = "K-72 Receipt";
inline constexpr char kChainPort[] = "K72PORT1";

class TerminalChain {
 public:
  TerminalChain() {
    printer_ = std::make_unique<VirtualPrinterProcess>();
    machine_.AddPrinter(kChainPrinter, kChainPort, printer_->device());
    StartMonitor();
  }
  void StartMonitor() {
    monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{"--poll-ms", "100"});
    EXPECT_TRUE(monitor_->WaitForPipe(kChainPort));
  }
  void StopMonitor() { monitor_.reset(); }
  VirtualPrinterProcess &printer() { return *printer_; }

 private:
  // The monitor stops first and the machine goes last.
  ChainMachine machine_;
  std::unique_ptr<VirtualPrinterProcess> printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

// Catches what is written to standard error while it lives.
class StderrCapture {
 public:
  StderrCapture() {
    char pattern[] = "/tmp/k72-terminal-stderr-XXXXXX";
    file_ = ::mkstemp(pattern);
    path_ = pattern;
    std::fflush(stderr);
    saved_ = ::dup(STDERR_FILENO);
    ::dup2(file_, STDERR_FILENO);
  }
  ~StderrCapture() {
    Restore();
    ::unlink(path_.c_str());
  }
  StderrCapture(const StderrCapture &) = delete;
  StderrCapture &operator=(const StderrCapture &) = delete;

  std::string Text() const {
    std::fflush(stderr);
    std::ifstream in(path_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  void Restore() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    ::dup2(saved_, STDERR_FILENO);
    ::close(saved_);
    ::close(file_);
    saved_ = -1;
  }
  int file_ = -1;
  int saved_ = -1;
  std::string path_;
};

}  // namespace k72::printterminal::testing
