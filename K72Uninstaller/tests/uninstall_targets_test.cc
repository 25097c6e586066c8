/*
 * Tests how the engine picks what to uninstall, on a temporary machine that each test builds first
 * so that AddPrinter lands on it. It checks which printers count as K-72 printers, when the
 * printer list is dropped as too large, and how many tasks the complete and selected removals
 * queue. It also checks the file names carried by the driver and setup file tasks.
 */
#include "engine/uninstall_targets.h"

#include <gtest/gtest.h>

#include "engine_test_support.h"

namespace k72::uninstaller {
namespace {

using namespace k72::uninstaller::testing;

TEST(UninstallTargetsTest, OnlyPrintersWithExactlyTheDriversNameAreListed) {
  TempMachine machine;
  AddPrinter("K-72 Front");
  AddPrinter("Lower Case", "volkenrod k-72 thermal printer");  // the same driver, other spelling
  AddPrinter("Trailing Blank", "VOLKENROD K-72 THERMAL PRINTER ");
  AddPrinter("Office Laser", "Other Driver");
  AddPrinter("K-72 Back");
  // Only exact driver-name matches are listed, so a change of case or a trailing blank excludes a
  // printer. The matches keep the order in which they were added.
  EXPECT_EQ(ListK72Printers(), (std::vector<std::string>{"K-72 Front", "K-72 Back"}));
}

TEST(UninstallTargetsTest, APrinterListLargerThanItsBufferCountsAsNone) {
  TempMachine machine;
  // Each record takes its fixed part and its texts; long names fill the buffer quickly.
  size_t bytes = 0;
  size_t count = 0;
  // Each pass adds a printer whose name is over 200 characters and sums the size PrinterInfo2Bytes
  // gives for its record. The loop breaks on the first printer whose record would push the total
  // past kPrinterListBytes, and that printer has already been added to the machine.
  for (;;) {
    const std::string name = std::to_string(count) + std::string(200, 'n');
    AddPrinter(name);
    kp::PrinterInfo2 info;
    K72PrinterHandle *printer = kp::OpenPrinter(name, 0);
    ASSERT_TRUE(kp::GetPrinter(printer, &info));
    kp::ClosePrinter(printer);
    if (bytes + kp::PrinterInfo2Bytes(info) > kPrinterListBytes) break;
    bytes += kp::PrinterInfo2Bytes(info);
    ++count;
    // If one more record of this size would overflow, the machine now holds the fullest list that
    // fits, so all count printers must still be listed.
    if (bytes + kp::PrinterInfo2Bytes(info) > kPrinterListBytes) {
      EXPECT_EQ(ListK72Printers().size(), count);  // the fullest list that fits
    }
  }
  EXPECT_GT(count, 100u);
  // The printer added in the last pass overflowed the buffer, so the whole list counts as none
  // rather than being cut short.
  EXPECT_TRUE(ListK72Printers().empty());
}

TEST(UninstallTargetsTest, NoMachineListsNoPrinters) {
  TempMachine machine(false);
  EXPECT_TRUE(ListK72Printers().empty());
}

TEST(UninstallTargetsTest, RunsHoldTwoTasksAPrinterAndSixMore) {
  TempMachine machine;
  for (size_t n : {0u, 1u, 2u, 5u}) {
    SCOPED_TRACE(n);
    TaskQueue queue(FastPauses());  // not started: the tasks stay queued
    std::vector<std::string> printers;
    for (size_t i = 0; i < n; ++i) printers.push_back("P" + std::to_string(i));
    // The complete removal queues two tasks per printer plus six: for n = 2 that is 2 x 2 + 6 =
    // 10.
    EXPECT_EQ(QueueCompleteRemoval(queue, printers), static_cast<int>(2 * n + 6));
    EXPECT_EQ(queue.PendingCount(), static_cast<int>(2 * n + 6));
  }
  const std::vector<std::string> two = {"A", "B"};
  struct Case {
    size_t index;
    int queued;
  };
  // With two printers listed, either valid index queues one task, while index 2 is out of range
  // and queues nothing.
  constexpr Case kCases[] = {{0, 1}, {1, 1}, {2, 0}};
  for (const Case &c : kCases) {
    TaskQueue queue(FastPauses());
    EXPECT_EQ(QueueSelectedRemoval(queue, two, c.index), c.queued);
    EXPECT_EQ(queue.PendingCount(), c.queued);
  }
  TaskQueue queue(FastPauses());
  EXPECT_EQ(QueueSelectedRemoval(queue, {"Only"}, 0), 8);  // the last printer takes the driver
}

TEST(UninstallTargetsTest, DriverFileTaskNamesTheTwelveFiles) {
  TempMachine machine;
  std::unique_ptr<FileTask> files = MakeDriverFileTask();
  const std::string system = "C:\\WINDOWS\\system32\\";
  const std::string driver = "C:\\WINDOWS\\system32\\spool\\drivers\\w32x86\\3\\";
  // The first six files sit in system32 and the other six in the spool driver folder, in this
  // order.
  EXPECT_EQ(files->entries(), (std::vector<std::string>{
                                  system + "K72PM.dll", system + "K72SDK.dll", system + "K72TB.dll",
                                  system + "K72VS.dll", system + "K72RC.dll", system + "K72TB2.dll",
                                  driver + "K72UD.dll", driver + "K72UD.ini", driver + "K72UI.dll",
                                  driver + "K72RC.dll", driver + "K72.gpd", driver + "K72.BUD"}));
  // The setup task names an inf wildcard, the inf folder and the driver name.
  EXPECT_EQ(MakeSetupFileTask()->entries(),
            (std::vector<std::string>{"C:\\WINDOWS\\inf\\oem*.inf", "C:\\WINDOWS\\inf\\",
                                      "VOLKENROD K-72 THERMAL PRINTER"}));
}

}  // namespace
}  // namespace k72::uninstaller
