// A temporary machine for the SDK tests: its own folder (K72_MACHINE), the K-72 driver, a port
// and whatever printers a test adds; the spooled jobs can be read back byte for byte.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "K72Platform/machine.h"
#include "K72Platform/spooler.h"
#include "K72SDK.h"

namespace k72::sdk::testing {

class SdkMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    static int serial = 0;
    root_ = std::filesystem::temp_directory_path() /
            ("k72-sdk-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    std::filesystem::remove_all(root_);
    setenv("K72_MACHINE", root_.c_str(), 1);
    ASSERT_TRUE(platform::InitMachine(root_)) << root_;
    spooler_ = platform::MachineSpooler();
    ASSERT_NE(spooler_, nullptr);
    ASSERT_TRUE(AddDriver(K72Sdk_PmGetDriverName()));
    ASSERT_TRUE(spooler_->AddPort("K72PORT1", "tcp:127.0.0.1:9"));
  }
  void TearDown() override {
    spooler_.reset();
    std::filesystem::remove_all(root_);
    unsetenv("K72_MACHINE");
  }

  bool AddDriver(const std::string &name) {
    platform::DriverInfo driver;
    driver.name = name;
    driver.environment = std::string(platform::kEnvironment);
    return spooler_->AddDriver(driver);
  }
  // Adds a printer on K72PORT1; the driver is registered first when it is new.
  void AddPrinter(const std::string &name, const std::string &driver = K72Sdk_PmGetDriverName()) {
    std::vector<platform::DriverInfo> drivers;
    spooler_->EnumDrivers(&drivers);
    bool known = false;
    for (const auto &d : drivers) known |= d.name == driver;
    if (!known) {
      ASSERT_TRUE(AddDriver(driver));
    }
    platform::NewPrinter printer;
    printer.name = name;
    printer.port = "K72PORT1";
    printer.driver = driver;
    ASSERT_TRUE(spooler_->AddPrinter(printer)) << name;
  }

  // The queued jobs of printer, oldest first.
  std::vector<platform::JobInfo> Jobs(const std::string &printer) {
    std::vector<platform::JobInfo> jobs;
    K72PrinterHandle *handle = platform::OpenPrinter(printer, platform::kPrinterAllAccess);
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return jobs;
    EXPECT_TRUE(platform::EnumJobs(handle, 0, 0xFFFFFFFFu, &jobs));
    platform::ClosePrinter(handle);
    return jobs;
  }

  // Takes the oldest complete job of the port, as the port monitor would, returns its bytes
  // and removes it from the queue.
  std::vector<uint8_t> TakeJob(std::string *document = nullptr) {
    platform::DespoolJob job;
    EXPECT_TRUE(spooler_->TakeNextJob("K72PORT1", &job));
    std::ifstream in(job.spoolFile, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    if (document != nullptr) *document = job.document;
    spooler_->FinishJob(job.id);
    return bytes;
  }

  std::filesystem::path root_;
  std::shared_ptr<platform::SpoolerBackend> spooler_;
};

// All bytes of a document, chunk after chunk.
inline std::vector<uint8_t> DocumentBytes(DocumentHandle document) {
  std::vector<uint8_t> bytes;
  uint32_t length = 0;
  for (int32_t i = 0;; ++i) {
    const uint8_t *data = K72Sdk_DmGetDocumentData(document, &length, i);
    if (data == nullptr) break;
    bytes.insert(bytes.end(), data, data + length);
  }
  return bytes;
}

}  // namespace k72::sdk::testing

namespace k72::sdk::testing {

// Little-endian fields of the stored records, read and written by offset so that the tests
// check the layout independently of the structs the libraries use.
inline uint32_t GetLe32(const std::vector<uint8_t> &record, size_t offset) {
  return record[offset] | record[offset + 1] << 8 | record[offset + 2] << 16 |
         static_cast<uint32_t>(record[offset + 3]) << 24;
}
inline void PutLe32(std::vector<uint8_t> &record, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// The stored value name of printer under "K72-DRIVER", or an empty vector when there is none.
inline std::vector<uint8_t> StoredRecord(const std::string &printer, const char *name) {
  K72PrinterHandle *handle = platform::OpenPrinter(printer, platform::kPrinterAllAccess);
  EXPECT_NE(handle, nullptr);
  platform::RegistryValue value;
  bool found = handle && platform::GetPrinterData(handle, "K72-DRIVER", name, &value) == 0;
  if (handle) platform::ClosePrinter(handle);
  return found ? value.data : std::vector<uint8_t>{};
}
inline void StoreRecord(const std::string &printer, const char *name,
                        const std::vector<uint8_t> &record) {
  K72PrinterHandle *handle = platform::OpenPrinter(printer, platform::kPrinterAllAccess);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(
      platform::SetPrinterData(handle, "K72-DRIVER", name, platform::RegistryValue::Binary(record)),
      0u);
  platform::ClosePrinter(handle);
}

// A settings record with the stored defaults (size 872, version 6, ...), for tests to change.
inline std::vector<uint8_t> DefaultSettingsRecord() {
  std::vector<uint8_t> record(872, 0);
  PutLe32(record, 0, 872);
  record[4] = 6;
  PutLe32(record, 12, 100);
  PutLe32(record, 20, 97);
  PutLe32(record, 24, 100);
  PutLe32(record, 32, static_cast<uint32_t>(-10));
  record[36] = 1;
  PutLe32(record, 40, 20);
  record[44] = 1;
  PutLe32(record, 48, 100);
  PutLe32(record, 52, 2);
  PutLe32(record, 56, 8);
  PutLe32(record, 864, 1);
  return record;
}

}  // namespace k72::sdk::testing
