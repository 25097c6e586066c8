// Waiting for a job, the error texts, and the header's own usage examples, against the real
// port monitor and virtual printer.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "K72SDK.h"
#include "chain_processes.h"

namespace {

using k72::monitor::testing::ChainMachine;
using k72::monitor::testing::MonitorProcess;
using k72::monitor::testing::VirtualPrinterProcess;
using k72::monitor::testing::WaitFor;

constexpr char kPrinter[] = "K-72 Receipt";

// Runs a program (with this process's K72_MACHINE) and returns its exit status and output.
std::pair<int, std::string> RunProgram(const std::string &program) {
  std::string output;
  FILE *pipe = ::popen(program.c_str(), "r");
  if (pipe == nullptr) return {-1, ""};
  char buffer[256];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

class WaitJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    printer_ = std::make_unique<VirtualPrinterProcess>();
    machine_.AddPrinter(kPrinter, "K72PORT1", printer_->device());
    monitor_ = std::make_unique<MonitorProcess>();
    ASSERT_TRUE(monitor_->WaitForPipe("K72PORT1"));
    // The monitor has read the printer once it stored a status.
    ASSERT_TRUE(WaitFor([&] { return machine_.StatusRecord(kPrinter).statusTimeStamp != 0; }));
  }

  uint8_t Print(const std::string &text) {
    DocumentHandle doc = K72Sdk_DmStartDocument(kPrinter, "Receipt");
    EXPECT_NE(doc, nullptr);
    for (int line = 0; line < 8; ++line) {
      K72Sdk_DcAddText(doc, text.c_str());
      K72Sdk_DcAddLineFeed(doc, 1);
    }
    const uint8_t job = K72Sdk_DmPrintDocument(doc);
    K72Sdk_DmEndDocument(doc);
    return job;
  }

  ChainMachine machine_;
  std::unique_ptr<VirtualPrinterProcess> printer_;
  std::unique_ptr<MonitorProcess> monitor_;
};

TEST(ErrorTextTest, EveryCodeTheSdkSetsHasItsOwnText) {
  const uint32_t kCodes[] = {K72_ERROR_CANTOPEN,
                             K72_ERROR_NO_MEMORY,
                             K72_ERROR_INVALID_HANDLE,
                             K72_ERROR_TIMEOUT,
                             K72_ERROR_READ,
                             K72_ERROR_WRITE,
                             K72_ERROR_JOB_FAILED,
                             K72_ERROR_JOB_TIMEOUT,
                             K72_ERROR_FILE_NOT_FOUND,
                             K72_ERROR_NOT_ENOUGH_MEMORY,
                             K72_ERROR_BAD_FORMAT,
                             K72_ERROR_INVALID_ACCESS,
                             K72_ERROR_INVALID_PARAMETER,
                             K72_ERROR_INVALID_PRINTER_NAME};
  std::set<std::string> texts;
  for (const uint32_t code : kCodes) {
    SCOPED_TRACE(code);
    const std::string text = K72Sdk_GpGetErrorText(code);
    EXPECT_NE(text, "unknown error code");
    EXPECT_TRUE(texts.insert(text).second) << "shared text: " << text;
  }
  EXPECT_STREQ(K72Sdk_GpGetErrorText(0), "no error");
  EXPECT_STREQ(K72Sdk_GpGetErrorText(0x4000FFFFu), "unknown error code");
}

TEST_F(WaitJobTest, RefusesWhatItCannotWaitFor) {
  const struct {
    const char *printer;
    uint8_t job;
    uint32_t bits;
    uint32_t error;
  } kCases[] = {
      {nullptr, 0, K72_JOB_CONFIRMED, K72_ERROR_INVALID_PARAMETER},
      {kPrinter, 31, K72_JOB_CONFIRMED, K72_ERROR_INVALID_PARAMETER},
      {kPrinter, 0, 0, K72_ERROR_INVALID_PARAMETER},
      {kPrinter, 0, 0x20, K72_ERROR_INVALID_PARAMETER},
      {"No Such Printer", 0, K72_JOB_CONFIRMED, K72_ERROR_CANTOPEN},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(std::string(c.printer ? c.printer : "(null)") + " job " + std::to_string(c.job));
    EXPECT_EQ(K72Sdk_PmWaitJob(c.printer, c.job, c.bits, 100), -2);
    EXPECT_EQ(K72Pf_GetLastError(), c.error);
  }
  // A number that was never handed out cannot get there.
  EXPECT_EQ(K72Sdk_PmWaitJob(kPrinter, 5, K72_JOB_CONFIRMED, 1000), -1);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_JOB_FAILED);
}

TEST_F(WaitJobTest, ReturnsOnceThePrinterConfirmsTheJob) {
  const uint8_t job = Print("confirmed");
  ASSERT_NE(job, K72_JOB_NONE);
  EXPECT_EQ(K72Sdk_PmWaitJob(kPrinter, job, K72_JOB_CONFIRMED, 10000), 1);
  EXPECT_EQ(K72Sdk_PmGetJobStatus(kPrinter, job) & K72_JOB_CONFIRMED, K72_JOB_CONFIRMED);
  EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed(kPrinter), job);
}

TEST_F(WaitJobTest, TimesOutWhileTheMonitorHoldsTheJob) {
  EXPECT_EQ(printer_->Control("set cover open"), "ok cover=open\n");
  ASSERT_TRUE(WaitFor([&] {
    return (machine_.StatusRecord(kPrinter).printerStatus & K72_STATUS_COVER_OPEN) != 0;
  }));
  const uint8_t job = Print("held");
  ASSERT_NE(job, K72_JOB_NONE);
  EXPECT_EQ(K72Sdk_PmWaitJob(kPrinter, job, K72_JOB_CONFIRMED, 300), 0);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_JOB_TIMEOUT);
  // Once the cover is closed the held job goes out and is confirmed.
  EXPECT_EQ(printer_->Control("set cover closed"), "ok cover=closed\n");
  EXPECT_EQ(K72Sdk_PmWaitJob(kPrinter, job, K72_JOB_CONFIRMED, 10000), 1);
}

TEST_F(WaitJobTest, FailsWhenTheCoverOpensWhileTheJobPrints) {
  // At 20 mm/s eight lines take over a second: the cover opens while the printer works
  // through them, so the rest is lost and the printer reports the printout incomplete.
  EXPECT_EQ(printer_->Control("set speed 20"), "ok speed=20\n");
  const uint8_t job = Print("lost");
  ASSERT_NE(job, K72_JOB_NONE);
  EXPECT_EQ(K72Sdk_PmWaitJob(kPrinter, job, K72_JOB_PRINTED, 10000), 1);
  EXPECT_EQ(printer_->Control("set cover open"), "ok cover=open\n");
  EXPECT_EQ(K72Sdk_PmWaitJob(kPrinter, job, K72_JOB_CONFIRMED, 10000), -1);
  EXPECT_EQ(K72Pf_GetLastError(), K72_ERROR_JOB_FAILED);
}

TEST_F(WaitJobTest, HeaderExamplesRunAsCAndAsCxx) {
  for (const char *program : {K72_HEADER_EXAMPLES, K72_HEADER_EXAMPLES_CXX}) {
    SCOPED_TRACE(program);
    const auto [status, output] = RunProgram(program);
    EXPECT_EQ(status, 0);
    // The receipt is printed and confirmed (nothing said), then the status is read directly.
    EXPECT_EQ(output, "cover closed\n");
  }
}

}  // namespace
