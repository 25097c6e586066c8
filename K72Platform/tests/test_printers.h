// Printers on a test's machine (TempMachine): a printer with its driver and port set up in one
// call, and a complete RAW job spooled for it.
//
//   TempMachine machine;
//   ASSERT_TRUE(AddTestPrinter({.name = "K-72 Receipt"}));  // K-72 driver, port K72-USB001
//   ASSERT_TRUE(AddTestPrinter({.name = "Office", .port = "LPT1", .driver = "Other Driver",
//                               .monitor = k72::platform::kLocalPortMonitorName}));
//   const uint32_t job = SubmitJob("K-72 Receipt");
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/registry.h"
#include "K72Platform/spooler.h"

inline constexpr const char *kK72Driver = "VOLKENROD K-72 THERMAL PRINTER";

// What AddTestPrinter() sets up: printer name on port, a port of monitor that leads to device,
// with driver.
struct TestPrinter {
  std::string name;
  std::string port = "K72-USB001";
  std::string device = "tcp:127.0.0.1:9100";
  std::string driver = kK72Driver;
  std::string_view monitor = k72::platform::kPortMonitorName;
  std::string comment = {};
};

// Adds the printer's driver (by its name alone, unless the machine knows a driver of that name),
// its port and the printer. Use as ASSERT_TRUE(AddTestPrinter(...)): a failure names the step.
inline ::testing::AssertionResult AddTestPrinter(const TestPrinter &wanted) {
  namespace kp = k72::platform;
  std::shared_ptr<kp::SpoolerBackend> spooler = kp::MachineSpooler();
  if (!spooler) return ::testing::AssertionFailure() << "no spooler: " << kp::LastError();
  std::vector<kp::DriverInfo> drivers;
  if (!spooler->EnumDrivers(&drivers))
    return ::testing::AssertionFailure() << "listing drivers: " << kp::LastError();
  bool known = false;
  for (const kp::DriverInfo &driver : drivers)
    known |= kp::FoldRegistryName(driver.name) == kp::FoldRegistryName(wanted.driver);
  if (!known) {
    kp::DriverInfo driver;
    driver.name = wanted.driver;
    if (!spooler->AddDriver(driver))
      return ::testing::AssertionFailure()
             << "adding driver " << wanted.driver << ": " << kp::LastError();
  }
  if (!spooler->AddPort(wanted.port, wanted.device, wanted.monitor))
    return ::testing::AssertionFailure()
           << "adding port " << wanted.port << ": " << kp::LastError();
  kp::NewPrinter printer;
  printer.name = wanted.name;
  printer.port = wanted.port;
  printer.driver = wanted.driver;
  printer.comment = wanted.comment;
  if (!spooler->AddPrinter(printer))
    return ::testing::AssertionFailure()
           << "adding printer " << wanted.name << ": " << kp::LastError();
  return ::testing::AssertionSuccess();
}

// Spools one complete RAW job named document for printer; the job's id.
inline uint32_t SubmitJob(const std::string &printer, const std::string &document = "job") {
  namespace kp = k72::platform;
  K72PrinterHandle *handle = kp::OpenPrinter(printer, 0);
  EXPECT_NE(handle, nullptr) << printer;
  if (handle == nullptr) return 0;
  const uint32_t id = kp::StartDocPrinter(handle, document, "RAW");
  const uint8_t bytes[] = {0x1B, 0x40};
  uint32_t written = 0;
  EXPECT_TRUE(kp::WritePrinter(handle, bytes, &written));
  EXPECT_TRUE(kp::EndDocPrinter(handle));
  kp::ClosePrinter(handle);
  return id;
}
