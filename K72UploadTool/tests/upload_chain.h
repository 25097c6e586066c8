// The whole chain for the upload tool's worker tests: a temporary machine with the printer
// "K-72 Receipt" on a virtual printer (with a flash file), the port monitor, and a worker run
// under the terminal front end with its standard error caught.
//
//   UploadChain chain;
//   WorkerRun run = RunWorker(FirmwareUploadWorker, &params, chain.printer_name());
//   EXPECT_EQ(run.result, 1);
//   std::string sector0 = chain.printer().Control("sector 0");
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "K72TB2.h"
#include "chain_processes.h"

namespace k72::uploadtool::testing {

using monitor::testing::ChainMachine;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;

inline constexpr char kPrinter[] = "K-72 Receipt";
inline constexpr char kPort[] = "K72PORT1";

class UploadChain {
 public:
  UploadChain() {
    printer_ = std::make_unique<VirtualPrinterProcess>(
        std::vector<std::string>{"--flash", (machine_root() / "flash.bin").string()});
    machine_.AddPrinter(kPrinter, kPort, printer_->device());
    StartMonitor();
  }
  void StartMonitor() {
    monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{"--poll-ms", "100"});
    EXPECT_TRUE(monitor_->WaitForPipe(kPort));
  }
  void StopMonitor() { monitor_.reset(); }

  VirtualPrinterProcess &printer() { return *printer_; }
  std::string printer_name() const { return kPrinter; }
  // The 4096 bytes of a flash sector as the printer holds them.
  std::vector<uint8_t> Sector(int sector) {
    const std::string reply = printer_->Control("sector " + std::to_string(sector));
    std::vector<uint8_t> bytes;
    const size_t at = reply.find_last_of(' ');
    for (size_t i = at + 1; i + 1 < reply.size() && bytes.size() < 4096; i += 2)
      bytes.push_back(static_cast<uint8_t>(std::stoul(reply.substr(i, 2), nullptr, 16)));
    return bytes;
  }

 private:
  static std::filesystem::path machine_root() { return platform::MachineRoot(); }

  // Declared in this order so that the monitor stops first and the machine goes last.
  ChainMachine machine_;
  std::unique_ptr<VirtualPrinterProcess> printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

struct WorkerRun {
  int32_t result = 0;
  std::string output;  // what the terminal front end wrote (plain lines)
};

// Runs worker with parameters under the terminal front end; standard error is caught.
inline WorkerRun RunWorker(K72Tb2Worker worker, void *parameters,
                           const std::string &printer = kPrinter) {
  char path[] = "/tmp/k72-upload-stderr-XXXXXX";
  const int file = ::mkstemp(path);
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  ::dup2(file, STDERR_FILENO);
  WorkerRun run;
  run.result = K72Tb2_DioDoDialogIo(nullptr, 0, worker, printer.c_str(), parameters, 0);
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  ::close(file);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  ::unlink(path);
  run.output = text.str();
  return run;
}

}  // namespace k72::uploadtool::testing
