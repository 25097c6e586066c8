/*
 * Tests the level-2 printer information: created by printer name or from an open handle, saved
 * back, freed, and the printer name taken from a handle. Each test gets its own TempMachine and
 * one printer, "K-72 Receipt", with the comment "till 2". The results are single blocks with their
 * texts packed behind the structure, so one destroy call frees all of it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"
#include "K72TB.h"
#include "temp_machine.h"
#include "test_printers.h"

namespace kp = k72::platform;

namespace {

constexpr const char *kPrinter = "K-72 Receipt";

class PrinterInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(AddTestPrinter({.name = kPrinter, .comment = "till 2"})); }

  TempMachine machine_;
};

TEST_F(PrinterInfoTest, Level2InformationIsOneBlockWithItsTexts) {
  K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  ASSERT_NE(printer, nullptr);
  // One finished document gives a job count of 1 and a data type of RAW in the information.
  ASSERT_NE(kp::StartDocPrinter(printer, "job", "RAW"), 0u);
  ASSERT_TRUE(kp::EndDocPrinter(printer));
  ASSERT_TRUE(kp::ClosePrinter(printer));

  // The name is matched without regard to case, and the stored spelling is what comes back.
  auto *info = static_cast<K72PrinterInfo2 *>(K72Tb_PrtCreatePrinterInfo("k-72 receipt", 2));
  ASSERT_NE(info, nullptr);
  EXPECT_STREQ(info->printerName, kPrinter);
  EXPECT_STREQ(info->portName, "K72-USB001");
  EXPECT_STREQ(info->driverName, kK72Driver);
  EXPECT_STREQ(info->comment, "till 2");
  EXPECT_STREQ(info->serverName, "");
  EXPECT_STREQ(info->dataType, "RAW");
  EXPECT_EQ(info->jobCount, 1u);
  EXPECT_EQ(info->status, 0u);
  // The texts follow the structure inside the same block, one after another.
  const char *end = reinterpret_cast<const char *>(info + 1);
  // Each text must start right after the terminator of the one before it, beginning directly after
  // the structure, in exactly this order.
  for (const char *text : {info->serverName, info->printerName, info->shareName, info->portName,
                           info->driverName, info->comment, info->location, info->separatorFile,
                           info->printProcessor, info->dataType, info->parameters}) {
    EXPECT_EQ(text, end);
    end = text + std::strlen(text) + 1;
  }
  K72Tb_PrtDestroyPrinterInfo(info);
  K72Tb_PrtDestroyPrinterInfo(nullptr);
}

TEST_F(PrinterInfoTest, NoInformationForBadNamesLevelsAndHandles) {
  const std::string long_name(300, 'K');
  // Null, unknown, 300 characters long, with a slash, and empty: none of these names gives
  // information.
  for (const char *name :
       {static_cast<const char *>(nullptr), "Nobody", long_name.c_str(), "K-72/Receipt", ""}) {
    SCOPED_TRACE(name ? name : "(null)");
    EXPECT_EQ(K72Tb_PrtCreatePrinterInfo(name, 2), nullptr);
  }
  // Level 1 is refused and the last error says why.
  EXPECT_EQ(K72Tb_PrtCreatePrinterInfo(kPrinter, 1), nullptr);
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidLevel);
  EXPECT_EQ(K72Tb_PrtCreatePrinterInfo2(nullptr, 2), nullptr);

  K72PrinterHandle *printer = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
  ASSERT_NE(printer, nullptr);
  // Creating from a handle does not use up the handle; once the handle is closed, the same call
  // fails with kErrorInvalidHandle.
  void *info = K72Tb_PrtCreatePrinterInfo2(printer, 2);
  ASSERT_NE(info, nullptr);
  K72Tb_PrtDestroyPrinterInfo(info);
  kp::PrinterInfo2 still_open;
  EXPECT_TRUE(kp::GetPrinter(printer, &still_open)) << "the caller's handle stays open";
  ASSERT_TRUE(kp::ClosePrinter(printer));
  EXPECT_EQ(K72Tb_PrtCreatePrinterInfo2(printer, 2), nullptr);
  EXPECT_EQ(kp::LastError(), kp::kErrorInvalidHandle);
}

// Saving answers 0 whether or not it worked, so the test checks the outcome by reading the
// information again.
TEST_F(PrinterInfoTest, SavingSetsThePrinterStatusAndAnswersZero) {
  auto *info = static_cast<K72PrinterInfo2 *>(K72Tb_PrtCreatePrinterInfo(kPrinter, 2));
  ASSERT_NE(info, nullptr);
  info->status = kp::kPrinterStatusPaperOut;
  EXPECT_EQ(K72Tb_PrtSavePrinterInfo(kPrinter, info, 2), 0);
  auto *again = static_cast<K72PrinterInfo2 *>(K72Tb_PrtCreatePrinterInfo(kPrinter, 2));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->status, kp::kPrinterStatusPaperOut);
  EXPECT_EQ(K72Tb_PrtSavePrinterInfo(nullptr, info, 2), 0);
  EXPECT_EQ(K72Tb_PrtSavePrinterInfo(kPrinter, nullptr, 2), 0);
  EXPECT_EQ(K72Tb_PrtSavePrinterInfo("Nobody", info, 2), 0);
  K72Tb_PrtDestroyPrinterInfo(again);
  K72Tb_PrtDestroyPrinterInfo(info);
}

TEST_F(PrinterInfoTest, TheNameFromAHandleConsumesTheHandleOnlyOnSuccess) {
  char name[K72TB_MAX_PRINTER_NAME + 1];
  // Filled with 'x' so that a copy without a terminator would fail EXPECT_STREQ.
  std::memset(name, 'x', sizeof name);
  K72PrinterHandle *printer = kp::OpenPrinter("K-72 RECEIPT", kp::kPrinterAllAccess);
  ASSERT_NE(printer, nullptr);

  kp::SetLastError(0);
  // A null buffer fails with kErrorCantOpen and leaves the handle open.
  EXPECT_EQ(K72Tb_PrtGetPrinterNameFromHandle(printer, nullptr), 0);
  EXPECT_EQ(kp::LastError(), kp::kErrorCantOpen);
  kp::PrinterInfo2 info;
  ASSERT_TRUE(kp::GetPrinter(printer, &info)) << "a failed call leaves the handle open";

  // Success returns the length plus the terminator, 12 + 1 = 13 for "K-72 Receipt", even though
  // the printer was opened as "K-72 RECEIPT", and it closes the handle.
  EXPECT_EQ(K72Tb_PrtGetPrinterNameFromHandle(printer, name),
            static_cast<int32_t>(std::strlen(kPrinter) + 1));
  EXPECT_STREQ(name, kPrinter);
  EXPECT_FALSE(kp::GetPrinter(printer, &info)) << "success closes the handle";

  kp::SetLastError(0);
  // The handle closed by the call before cannot be used again.
  EXPECT_EQ(K72Tb_PrtGetPrinterNameFromHandle(printer, name), 0);
  EXPECT_EQ(kp::LastError(), kp::kErrorCantOpen);
  EXPECT_EQ(K72Tb_PrtGetPrinterNameFromHandle(nullptr, name), 0);
}

}  // namespace
