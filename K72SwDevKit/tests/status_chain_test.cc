// The status, job, firmware and queue queries (K72Sdk_PmGet..., K72Sdk_Pm...Spooler) on a whole
// chain of real processes: the port monitor keeps the status record of a virtual printer while
// the application reads it and prints through the spooler. Every value compared comes from the
// virtual printer itself (its control interface and journal), never from a copy in the test.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iostream>
#include <memory>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "K72SDK.h"
#include "K72TB.h"
#include "chain_processes.h"

namespace k72::sdk {
namespace {

using monitor::testing::ChainMachine;
using monitor::testing::MonitorProcess;
using monitor::testing::VirtualPrinterProcess;
using monitor::testing::WaitFor;

constexpr char kPrinter[] = "K-72 Receipt";
constexpr char kPort[] = "K72PORT1";
// The machine is shared and slow: waits for the chain are generous.
constexpr int kChainWaitMs = 20000;
constexpr uint32_t kPowerOn = 0x80;

class StatusChain : public ::testing::Test {
 protected:
  void SetUp() override { StartPrinter({}); }
  void TearDown() override {
    if (HasFailure() && monitor_) std::cerr << "monitor log:\n" << monitor_->Log();
  }

  // The virtual printer with options, and kPrinter on its port.
  void StartPrinter(std::vector<std::string> options) {
    printer_ = std::make_unique<VirtualPrinterProcess>(std::move(options));
    machine_.AddPrinter(kPrinter, kPort, printer_->device());
  }
  void StartMonitor() {
    monitor_ = std::make_unique<MonitorProcess>(std::vector<std::string>{"--poll-ms", "100"});
    ASSERT_TRUE(monitor_->WaitForPipe(kPort));
  }

  // The status word the virtual printer answers now (byte 0 in the low byte).
  uint32_t PrinterWord() {
    const std::string reply = printer_->Control("status");
    const size_t at = reply.find("status=");
    EXPECT_NE(at, std::string::npos) << reply;
    if (at == std::string::npos) return 0;
    // Eight hex digits, byte 0 first.
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i)
      word |= static_cast<uint32_t>(std::stoul(reply.substr(at + 7 + 2 * i, 2), nullptr, 16))
              << (8 * i);
    return word;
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

  // The texts the printer received from journal line from on, in order.
  std::vector<std::string> ReceivedTexts(unsigned from) {
    std::vector<std::string> texts;
    for (const std::string &line : printer_->Journal(from)) {
      const size_t at =
          line.find(" Text ") != std::string::npos ? line.find("text=\"") : std::string::npos;
      if (at == std::string::npos) continue;
      const size_t end = line.find('"', at + 6);
      texts.push_back(line.substr(at + 6, end - at - 6));
    }
    return texts;
  }

  // The firmware text of the printer's last answer to a version request (journal), or "".
  std::string AnsweredFirmwareText() {
    std::string text;
    for (const std::string &line : printer_->Journal()) {
      if (line.find(" StatusRequest ") == std::string::npos ||
          line.find("request=01") == std::string::npos)
        continue;
      const size_t at = line.find("version=\"");
      if (at != std::string::npos) text = line.substr(at + 9, line.find('"', at + 9) - at - 9);
    }
    return text;
  }

  std::string FirmwareText(const char *printer = kPrinter) {
    char text[32] = {};
    const int length = K72Sdk_PmGetFwVersion(printer, text, sizeof text);
    EXPECT_EQ(length, static_cast<int>(std::strlen(text)));
    return text;
  }

  // Declared in this order so that the monitor stops first and the machine goes last.
  ChainMachine machine_;
  std::unique_ptr<VirtualPrinterProcess> printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

TEST_F(StatusChain, TheStatusIsFreshFollowsThePrinterAndIsMarkedReadUnderTheLock) {
  StartMonitor();
  ASSERT_TRUE(
      WaitFor([&] { return machine_.StatusRecord(kPrinter).statusTimeStamp != 0; }, kChainWaitMs));
  EXPECT_EQ(machine_.StatusRecord(kPrinter).statusRead, 0) << "no application has read it yet";

  // While another holder keeps the global lock the query waits for it: it neither reads nor
  // marks the record meanwhile, and marks it read once the lock is free.
  {
    K72GlobalLock *lock = K72Tb_MxLockGblMutex();
    ASSERT_NE(lock, nullptr);
    std::atomic<bool> returned{false};
    uint32_t status = 0;
    std::thread reader([&] {
      status = K72Sdk_PmGetPrinterStatus(kPrinter, nullptr);
      returned = true;
    });
    EXPECT_FALSE(
        WaitFor([&] { return returned || machine_.StatusRecord(kPrinter).statusRead != 0; }, 300))
        << "the query went ahead while the lock was held";
    K72Tb_MxUnlockGblMutex(lock);
    reader.join();
    EXPECT_NE(status & kPowerOn, 0u);
    EXPECT_EQ(machine_.StatusRecord(kPrinter).statusRead, 1);
  }

  // A fresh status is the word the printer answers.
  uint32_t status = 0;
  uint32_t age = 0xFFFFFFFFu;
  ASSERT_TRUE(WaitFor(
      [&] {
        status = K72Sdk_PmGetPrinterStatus(kPrinter, &age);
        return (status & kPowerOn) != 0 && age < 1000;
      },
      kChainWaitMs))
      << std::hex << status << std::dec << " age " << age;
  EXPECT_EQ(status, PrinterWord());

  // A change at the printer reaches the application, decoded as the tools decode it: a head
  // temperature below zero and paper running low.
  for (const char *command : {"set temperature -5", "set paper-low on"})
    ASSERT_EQ(printer_->Control(command).rfind("ok", 0), 0u) << command;
  const uint32_t changed = PrinterWord();
  ASSERT_TRUE(
      WaitFor([&] { return K72Sdk_PmGetPrinterStatus(kPrinter, &age) == changed; }, kChainWaitMs));
  EXPECT_LT(age, 10000u) << "current by the tools' rule";
  int32_t temperature = 0;
  uint32_t whole = 0;
  ASSERT_EQ(K72Sdk_GpExpandStatus(changed, &whole, &temperature, nullptr, nullptr), 1);
  EXPECT_EQ(temperature, -5);
  EXPECT_EQ(changed & 0xA0u, 0xA0u) << "power on, paper low";
}

TEST_F(StatusChain, APrintedDocumentIsFollowedByItsJobNumber) {
  StartMonitor();
  // An application polls the status meanwhile, as the tools do with their timers (every 0.2 ms
  // here, not every 100 ms): its write-backs of the record must lose none of the monitor's job
  // bits.
  std::atomic<int> reads{0};
  std::jthread poller([&](std::stop_token stop) {
    while (!stop.stop_requested()) {
      K72Sdk_PmGetPrinterStatus(kPrinter, nullptr);
      ++reads;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });

  struct Case {
    const char *what;
    const char *condition;  // control command set before printing, or none
    uint32_t bits;          // the job's bits once it left the queue
    bool confirmed;
  };
  static constexpr Case kCases[] = {
      {"a printer ready to print", nullptr, 0x1F, true},
      {"a printer out of paper", "set paper-out on", 0x0F, false},
  };
  uint8_t confirmed = K72Sdk_PmGetJobNrConfirmed(kPrinter);
  EXPECT_EQ(confirmed, K72_JOB_NONE);
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    if (c.condition != nullptr) {
      ASSERT_EQ(printer_->Control(c.condition).rfind("ok", 0), 0u);
    }
    const unsigned from = printer_->JournalNext();
    const std::string text = std::string("job on ") + c.what;
    const uint8_t job = Print(text);
    ASSERT_LT(job, 31);
    // A job leaves the queue once the printer answered for it (or did not in time).
    ASSERT_TRUE(WaitFor([&] { return K72Sdk_PmGetSpoolerJobCount(kPrinter) == 0; }, kChainWaitMs));
    EXPECT_EQ(K72Sdk_PmGetJobStatus(kPrinter, job), c.bits);
    if (c.confirmed) confirmed = job;
    EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed(kPrinter), confirmed);
    EXPECT_EQ(ReceivedTexts(from), std::vector<std::string>{text});
    // The printer's answer to the job is the status the application reads.
    EXPECT_EQ(K72Sdk_PmGetPrinterStatus(kPrinter, nullptr) & 0x48u, c.confirmed ? 0u : 0x48u)
        << "out of paper, last printout incomplete";
  }
  poller.request_stop();
  poller.join();
  EXPECT_GT(reads.load(), 0);
}

TEST_F(StatusChain, TheFirmwareTextIsWhatThePrinterReports) {
  // Version codes other than the default, the second after the printer came back with another
  // firmware (the monitor asks again after every connection).
  static constexpr const char *kCodes[] = {"3107", "2010"};
  for (const char *code : kCodes) {
    SCOPED_TRACE(code);
    printer_->Kill();
    ASSERT_TRUE(printer_->Restart({"--firmware-version", code}));
    if (!monitor_) StartMonitor();
    const std::string reply = printer_->Control("version");
    ASSERT_EQ(reply.rfind("ok ", 0), 0u) << reply;
    const std::string reported = reply.substr(3, reply.find('\n') - 3);
    ASSERT_TRUE(WaitFor([&] { return FirmwareText() == reported; }, kChainWaitMs))
        << FirmwareText() << " instead of " << reported;
    EXPECT_EQ(AnsweredFirmwareText(), reported) << "the answer on the line";
    EXPECT_EQ(K72Sdk_PmGetFwVersion(kPrinter, nullptr, 0), static_cast<int>(reported.size()));
  }
}

TEST_F(StatusChain, PrintersTheMonitorNeverHeardFromStayUnread) {
  // Beside kPrinter: a printer that stays connected but never answers, and one whose device
  // cannot be reached.
  VirtualPrinterProcess mute;
  ASSERT_EQ(mute.Control("set mute on").rfind("ok", 0), 0u);
  machine_.AddPrinter("K-72 Mute", "K72PORT2", mute.device());
  machine_.AddPrinter("K-72 Unreachable", "K72PORT3", "tcp:127.0.0.1:9");
  StartMonitor();
  ASSERT_TRUE(monitor_->WaitForPipe("K72PORT2"));
  ASSERT_TRUE(monitor_->WaitForPipe("K72PORT3"));
  // The monitor is at work: kPrinter is read, and the mute printer was asked several times.
  ASSERT_TRUE(WaitFor([&] { return FirmwareText() != "V-.--"; }, kChainWaitMs));
  ASSERT_TRUE(WaitFor(
      [&] {
        int asked = 0;
        for (const std::string &line : mute.Journal())
          asked += line.find("answer=suppressed reason=mute") != std::string::npos;
        return asked >= 3;
      },
      kChainWaitMs));

  for (const char *name : {"K-72 Mute", "K-72 Unreachable"}) {
    SCOPED_TRACE(name);
    uint32_t age = 0;
    EXPECT_EQ(K72Sdk_PmGetPrinterStatus(name, &age), 0u);
    EXPECT_EQ(age, 0xFFFFFFFFu);
    EXPECT_EQ(FirmwareText(name), "V-.--");
    EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed(name), K72_JOB_NONE);
  }
}

TEST_F(StatusChain, HeldJobsAreCountedThenPrintedOrPurged) {
  struct Case {
    const char *what;
    bool purge;
  };
  static constexpr Case kCases[] = {{"printed when the monitor starts", false},
                                    {"purged while held", true}};
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.what);
    monitor_.reset();  // jobs wait in the queue while no monitor runs
    EXPECT_EQ(K72Sdk_PmIsSpoolerEmpty(kPrinter), 1);
    EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount(kPrinter), 0);
    const unsigned from = printer_->JournalNext();
    std::vector<std::string> held;
    std::vector<uint8_t> jobs;
    for (int i = 1; i <= 3; ++i) {
      held.push_back(std::string(c.what) + " " + std::to_string(i));
      jobs.push_back(Print(held.back()));
      ASSERT_LT(jobs.back(), 31);
      EXPECT_EQ(K72Sdk_PmGetJobStatus(kPrinter, jobs.back()), K72_JOB_SPOOLING | K72_JOB_SPOOLED);
    }
    EXPECT_EQ(K72Sdk_PmIsSpoolerEmpty(kPrinter), 0);
    EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount(kPrinter), 3);
    if (c.purge) {
      EXPECT_EQ(K72Sdk_PmClearSpooler(kPrinter), 1);
      EXPECT_EQ(K72Sdk_PmIsSpoolerEmpty(kPrinter), 1);
      EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount(kPrinter), 0);
    }

    StartMonitor();
    ASSERT_TRUE(WaitFor([&] { return K72Sdk_PmGetSpoolerJobCount(kPrinter) == 0; }, kChainWaitMs));
    // A job printed after them: had anything of theirs been left, it would have gone first.
    const std::string last = std::string("after jobs ") + c.what;
    const uint8_t job = Print(last);
    ASSERT_TRUE(WaitFor([&] { return K72Sdk_PmGetJobNrConfirmed(kPrinter) == job; }, kChainWaitMs));
    EXPECT_TRUE(WaitFor([&] { return K72Sdk_PmIsSpoolerEmpty(kPrinter) == 1; }, kChainWaitMs));

    std::vector<std::string> expected = c.purge ? std::vector<std::string>{} : held;
    expected.push_back(last);
    EXPECT_EQ(ReceivedTexts(from), expected);
    for (uint8_t held_job : jobs)
      EXPECT_EQ(K72Sdk_PmGetJobStatus(kPrinter, held_job),
                c.purge ? K72_JOB_SPOOLING | K72_JOB_SPOOLED : 0x1Fu)
          << "job " << int{held_job};
  }
}

}  // namespace
}  // namespace k72::sdk
