// The whole chain on a CUPS machine, every part a real process: an application prints with the
// SDK, the private scheduler runs the k72 backend, the port monitor sends the job to the virtual
// printer and follows it to its confirmation in the printer's status record.
#include <gtest/gtest.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "K72SDK.h"
#include "chain_processes.h"
#include "cups_machine.h"

namespace k72::cups::testing {
namespace {

namespace kp = k72::platform;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;
using monitor::testing::WaitFor;

constexpr char kPrinter[] = "K72-Chain-Till";
constexpr char kPort[] = "K72PORT1";
constexpr int kChainWaitMs = 30000;
constexpr uint32_t kConfirmedBits = 0x1F;

class CupsChain : public ::testing::Test {
 protected:
  void SetUp() override {
    K72_REQUIRE_CUPS();
    machine_ = std::make_unique<CupsMachine>();
    printer_ = std::make_unique<VirtualPrinterProcess>();
    ASSERT_TRUE(machine_->AddPrinter(kPrinter, kPort, printer_->device()));
  }
  void TearDown() override {
    if (HasFailure() && monitor_) std::cerr << "monitor log:\n" << monitor_->Log();
    monitor_.reset();
    printer_.reset();
    machine_.reset();
  }
  void StartMonitor() {
    monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{"--poll-ms", "100"});
    ASSERT_TRUE(monitor_->WaitForPipe(kPort)) << monitor_->Log();
  }

  // Prints text on a line of its own as applications do; the job number (255 on failure).
  uint8_t Print(const std::string &text) {
    DocumentHandle document = K72Sdk_DmStartDocument(kPrinter, "Receipt");
    EXPECT_NE(document, nullptr);
    if (document == nullptr) return K72_JOB_NONE;
    EXPECT_EQ(K72Sdk_DmAddDocumentInitialSettings(document), 1);
    EXPECT_EQ(K72Sdk_DcAddText(document, text.c_str()), 1);
    EXPECT_EQ(K72Sdk_DcAddLineFeed(document, 1), 1);
    EXPECT_EQ(K72Sdk_DmAddDocumentFinalSettings(document), 1);
    const uint8_t job = K72Sdk_DmPrintDocument(document);
    K72Sdk_DmEndDocument(document);
    return job;
  }

  // The texts the printer received, in order.
  std::vector<std::string> ReceivedTexts() {
    std::vector<std::string> texts;
    for (const std::string &line : printer_->Journal()) {
      const size_t at =
          line.find(" Text ") != std::string::npos ? line.find("text=\"") : std::string::npos;
      if (at == std::string::npos) continue;
      const size_t end = line.find('"', at + 6);
      texts.push_back(line.substr(at + 6, end - at - 6));
    }
    return texts;
  }

  bool QueueEmpty() {
    return K72Sdk_PmGetSpoolerJobCount(kPrinter) == 0 &&
           RunCommand(std::string("lpstat -o ") + kPrinter, nullptr, false).empty();
  }

  std::unique_ptr<CupsMachine> machine_;
  std::unique_ptr<VirtualPrinterProcess> printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

TEST_F(CupsChain, AReceiptReachesThePrinterAndIsConfirmed) {
  StartMonitor();
  const uint8_t job = Print("receipt through CUPS");
  ASSERT_LT(job, 31);
  ASSERT_TRUE(WaitFor([&] { return QueueEmpty(); }, kChainWaitMs))
      << RunCommand(std::string("lpstat -o ") + kPrinter);
  ASSERT_TRUE(
      WaitFor([&] { return K72Sdk_PmGetJobStatus(kPrinter, job) == kConfirmedBits; }, kChainWaitMs))
      << std::hex << K72Sdk_PmGetJobStatus(kPrinter, job);
  EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed(kPrinter), job);
  EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"receipt through CUPS"});
}

TEST_F(CupsChain, JobsWaitInCupsWhileTheMonitorIsStopped) {
  // Printed and purged while no monitor runs: CUPS keeps the job, the purge removes it, and
  // nothing of it reaches the printer later.
  const uint8_t purged = Print("purged before printing");
  ASSERT_LT(purged, 31);
  EXPECT_NE(RunCommand(std::string("lpstat -o ") + kPrinter).find(kPrinter), std::string::npos);
  EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount(kPrinter), 1);
  EXPECT_EQ(K72Sdk_PmClearSpooler(kPrinter), 1);
  EXPECT_TRUE(QueueEmpty());

  // Printed while no monitor runs, sent once the monitor is back.
  const uint8_t job = Print("printed after the monitor started");
  ASSERT_LT(job, 31);
  EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount(kPrinter), 1);
  StartMonitor();
  ASSERT_TRUE(
      WaitFor([&] { return K72Sdk_PmGetJobStatus(kPrinter, job) == kConfirmedBits; }, kChainWaitMs))
      << RunCommand(std::string("lpstat -l -o ") + kPrinter);
  ASSERT_TRUE(WaitFor([&] { return QueueEmpty(); }, kChainWaitMs));
  EXPECT_EQ(ReceivedTexts(), std::vector<std::string>{"printed after the monitor started"});
}

TEST_F(CupsChain, AJobCancelledOrDeletedWithItsQueueIsNeverPrinted) {
  StartMonitor();
  struct Case {
    const char *what;
    std::string command;  // run while the job waits for the printer; %d: the CUPS job id
    bool queue_deleted;
  };
  const Case cases[] = {
      {"cancelled from the command line", "cancel " + std::string(kPrinter) + "-%d", false},
      {"its queue deleted by an administrator", "lpadmin -x " + std::string(kPrinter), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The printer is away: the job waits in the port monitor.
    printer_->Kill();
    const uint8_t lost = Print(std::string("never printed: ") + c.what);
    ASSERT_LT(lost, 31);
    std::vector<kp::JobInfo> jobs;
    K72PrinterHandle *handle = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(kp::EnumJobs(handle, 0, 10, &jobs));
    kp::ClosePrinter(handle);
    ASSERT_EQ(jobs.size(), 1u);
    const std::string waits = "CUPS job " + std::to_string(jobs[0].id) + " '";
    ASSERT_TRUE(
        WaitFor([&] { return monitor_->Log().find(waits) != std::string::npos; }, kChainWaitMs))
        << monitor_->Log();

    std::string command = c.command;
    if (const size_t at = command.find("%d"); at != std::string::npos)
      command.replace(at, 2, std::to_string(jobs[0].id));
    int code = -1;
    EXPECT_EQ(RunCommand(command, &code), "");
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(WaitFor(
        [&] {
          return monitor_->Log().find("CUPS job " + std::to_string(jobs[0].id) +
                                      " was cancelled") != std::string::npos;
        },
        kChainWaitMs))
        << monitor_->Log();
    EXPECT_EQ(K72Sdk_PmGetJobStatus(kPrinter, lost) & K72_JOB_PRINTING, 0u)
        << "the status record shows no printing for a job that never went out";

    // Back with the printer (and the queue): only the next job prints.
    ASSERT_TRUE(printer_->Restart());
    if (c.queue_deleted) {
      ASSERT_TRUE(machine_->AddPrinter(kPrinter, kPort, printer_->device()));
    }
    const unsigned from = printer_->JournalNext();
    const std::string next = std::string("printed after: ") + c.what;
    const uint8_t job = Print(next);
    ASSERT_LT(job, 31);
    ASSERT_TRUE(WaitFor([&] { return K72Sdk_PmGetJobStatus(kPrinter, job) == kConfirmedBits; },
                        kChainWaitMs))
        << monitor_->Log();
    std::vector<std::string> texts;
    for (const std::string &line : printer_->Journal(from)) {
      const size_t at = line.find("text=\"");
      if (line.find(" Text ") != std::string::npos && at != std::string::npos)
        texts.push_back(line.substr(at + 6, line.find('"', at + 6) - at - 6));
    }
    EXPECT_EQ(texts, std::vector<std::string>{next});
    EXPECT_TRUE(WaitFor([&] { return QueueEmpty(); }, kChainWaitMs));
  }
}

}  // namespace
}  // namespace k72::cups::testing
