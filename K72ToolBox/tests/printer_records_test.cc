/*
 * Tests K72Tb_RdPrinterSettings and K72Tb_RdPrinterStatus, which read and write the 872-byte
 * settings record and the 164-byte status record. These are stored as binary printer data
 * "K72-SETTINGS" and "K72-STATUS" under the key "K72-DRIVER"; the last two arguments are the read
 * flag and the write flag. Buffers are filled with kFill first, so any byte a call did not write
 * still shows the fill. The fixture adds the printer and opens an all-access handle; Store and
 * Stored reach the stored data directly, around the functions under test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "K72Platform/last_error.h"
#include "K72Platform/spooler.h"
#include "K72TB.h"
#include "temp_machine.h"
#include "test_printers.h"

namespace kp = k72::platform;

// Defined in printer_records_c_test.c and compiled as C; it returns 1 when all of its checks hold.
extern "C" int k72_records_from_c(const char *printer_name);

namespace {

constexpr const char *kPrinter = "K-72 Receipt";
constexpr uint8_t kFill = 0xA5;

class PrinterRecordsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(AddTestPrinter({.name = kPrinter}));
    printer_ = kp::OpenPrinter(kPrinter, kp::kPrinterAllAccess);
    ASSERT_NE(printer_, nullptr);
  }
  void TearDown() override { kp::ClosePrinter(printer_); }

  void Store(std::string_view value, const kp::RegistryValue &data) {
    ASSERT_EQ(kp::SetPrinterData(printer_, "K72-DRIVER", value, data), 0u);
  }
  // Returns the platform error code: 0 when the value exists, kErrorFileNotFound when nothing was
  // stored.
  uint32_t Stored(std::string_view value, kp::RegistryValue *data) {
    return kp::GetPrinterData(printer_, "K72-DRIVER", value, data);
  }

  TempMachine machine_;
  K72PrinterHandle *printer_ = nullptr;
};

// The defaults of the settings record, and that every byte without one keeps what the buffer
// held.
void ExpectSettingsDefaults(const uint8_t *bytes) {
  // The four text fields start at 60, 261, 462 and 663, each 201 bytes apart, and a default writes
  // only their first byte, the terminator. The one after the last, 663 + 201 = 864, is where
  // driverValue864 begins.
  K72PrinterSettings s;
  std::memcpy(&s, bytes, sizeof s);
  EXPECT_EQ(s.recordSize, 872u);
  EXPECT_EQ(s.version, 6);
  EXPECT_EQ(s.printQuality, 0);
  EXPECT_EQ(s.energyCorrection, 100);
  EXPECT_EQ(s.extendedSpeed, 0);
  EXPECT_EQ(s.printSpeed, 97);
  EXPECT_EQ(s.printSpeedExtended, 100);
  EXPECT_EQ(s.startFeed, 0);
  EXPECT_EQ(s.startFeedDistance, -10);
  EXPECT_EQ(s.endFeed, 1);
  EXPECT_EQ(s.endFeedDistance, 20);
  EXPECT_EQ(s.driverSwitch44, 1);
  EXPECT_EQ(s.driverValue48, 100);
  EXPECT_EQ(s.driverValue52, 2);
  EXPECT_EQ(s.driverValue56, 8);
  EXPECT_EQ(s.driverValue864, 1);
  EXPECT_EQ(s.driverValue868, 0);
  EXPECT_EQ(s.cutterMode, 0);
  for (size_t text : {60, 261, 462, 663}) {
    EXPECT_EQ(bytes[text], 0) << text;
    EXPECT_EQ(bytes[text + 1], kFill) << text;
    EXPECT_EQ(bytes[text + 200], kFill) << text;
  }
  for (size_t unused : {5, 6, 7, 17, 18, 19, 29, 30, 31, 37, 38, 39, 45, 46, 47})
    EXPECT_EQ(bytes[unused], kFill) << unused;
  // Little-endian on the wire: spot checks of the raw bytes.
  EXPECT_EQ(bytes[0], 0x68);
  EXPECT_EQ(bytes[1], 0x03);
  EXPECT_EQ(bytes[32], 0xF6);
  EXPECT_EQ(bytes[35], 0xFF);
}

void ExpectStatusDefaults(const uint8_t *bytes) {
  K72PrinterStatus s;
  std::memcpy(&s, bytes, sizeof s);
  // 255 is the job number meaning none; the firmware text "V-.--" fills 138 to 143 with its
  // terminator, and the bytes 144 to 151 that follow it are left as they were.
  EXPECT_EQ(s.recordSize, 164u);
  EXPECT_EQ(s.version, 4);
  EXPECT_EQ(s.printerStatus, 0u);
  for (uint32_t job : s.jobStatus) EXPECT_EQ(job, 0u);
  EXPECT_EQ(s.lastJobNumber, 0);
  EXPECT_EQ(s.confirmedJobNumber, 255);
  EXPECT_EQ(std::memcmp(bytes + 138, "V-.--\0", 6), 0);
  for (size_t i = 144; i < 152; ++i) EXPECT_EQ(bytes[i], kFill) << i;
  EXPECT_EQ(s.statusTimeStamp, 0u);
  EXPECT_EQ(s.statusRead, 0);
  EXPECT_EQ(s.driverValue160, 0u);
  for (size_t unused : {5, 6, 7, 157, 158, 159}) EXPECT_EQ(bytes[unused], kFill) << unused;
}

// Each call must return 0 and leave all 900 bytes at kFill: the size has to be exactly 872 or 164
// for the record asked for, and neither a null printer nor a null record is accepted. Some of
// these calls also set the write flag, and still nothing is stored.
TEST_F(PrinterRecordsTest, RefusedCallsLeaveTheBufferUntouched) {
  struct Case {
    const char *what;
    std::function<int32_t(uint8_t *)> call;
  };
  const Case cases[] = {
      {"settings of 871 bytes",
       [&](uint8_t *b) { return K72Tb_RdPrinterSettings(printer_, b, 871, 1, 1); }},
      {"settings of 873 bytes",
       [&](uint8_t *b) { return K72Tb_RdPrinterSettings(printer_, b, 873, 1, 0); }},
      {"settings of the status size",
       [&](uint8_t *b) { return K72Tb_RdPrinterSettings(printer_, b, 164, 1, 0); }},
      {"status of 163 bytes",
       [&](uint8_t *b) { return K72Tb_RdPrinterStatus(printer_, b, 163, 1, 0); }},
      {"null printer", [&](uint8_t *b) { return K72Tb_RdPrinterStatus(nullptr, b, 164, 1, 1); }},
      {"null record",
       [&](uint8_t *) { return K72Tb_RdPrinterSettings(printer_, nullptr, 872, 1, 1); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> buffer(900, kFill);
    EXPECT_EQ(c.call(buffer.data()), 0);
    EXPECT_EQ(buffer, std::vector<uint8_t>(900, kFill));
  }
  kp::RegistryValue value;
  EXPECT_EQ(Stored("K72-SETTINGS", &value), kp::kErrorFileNotFound) << "nothing was written";
}

// With nothing stored, a read gives the defaults, and a read alone stores nothing.
TEST_F(PrinterRecordsTest, ReadingWithoutAStoredRecordGivesTheDefaultsAndStoresNothing) {
  std::vector<uint8_t> settings(872, kFill), status(164, kFill);
  EXPECT_EQ(K72Tb_RdPrinterSettings(printer_, settings.data(), 872, 1, 0), 1);
  ExpectSettingsDefaults(settings.data());
  EXPECT_EQ(K72Tb_RdPrinterStatus(printer_, status.data(), 164, 1, 0), 1);
  ExpectStatusDefaults(status.data());
  kp::RegistryValue value;
  EXPECT_EQ(Stored("K72-SETTINGS", &value), kp::kErrorFileNotFound);
  EXPECT_EQ(Stored("K72-STATUS", &value), kp::kErrorFileNotFound);
}

// Stored values that are not a record of this version: the reader falls back to the defaults.
TEST_F(PrinterRecordsTest, AStoredValueOfTheWrongVersionSizeOrTypeGivesTheDefaults) {
  // A valid settings record: 872 bytes of 0x11 with version 6 at offset 4. The cases below differ
  // from it in one way each: version, length, or value type.
  std::vector<uint8_t> good(872, 0x11);
  good[4] = 6;
  std::vector<uint8_t> version5 = good;
  version5[4] = 5;
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  const std::vector<uint8_t> shorter(good.begin(), good.end() - 1);
  struct Case {
    const char *what;
    kp::RegistryValue stored;
  };
  const Case cases[] = {
      {"version 5", kp::RegistryValue::Binary(version5)},
      {"873 bytes", kp::RegistryValue::Binary(longer)},
      {"871 bytes", kp::RegistryValue::Binary(shorter)},
      {"a string value", kp::RegistryValue{kp::kRegString, good}},
      {"a number", kp::RegistryValue::Dword(6)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Store("K72-SETTINGS", c.stored);
    std::vector<uint8_t> buffer(872, kFill);
    EXPECT_EQ(K72Tb_RdPrinterSettings(printer_, buffer.data(), 872, 1, 0), 1);
    ExpectSettingsDefaults(buffer.data());
    kp::RegistryValue still;
    ASSERT_EQ(Stored("K72-SETTINGS", &still), 0u);
    // A read that falls back to the defaults must leave the stored value as it was.
    EXPECT_EQ(still.data, c.stored.data) << "a read never replaces what is stored";
  }
  Store("K72-SETTINGS", kp::RegistryValue::Binary(good));
  std::vector<uint8_t> buffer(872, kFill);
  EXPECT_EQ(K72Tb_RdPrinterSettings(printer_, buffer.data(), 872, 1, 0), 1);
  // Only the exact version, size and binary type are taken, and then byte for byte.
  EXPECT_EQ(buffer, good);

  std::vector<uint8_t> status(164, 0x22);
  // Version 3 in a status record is not version 4, so the defaults come back.
  status[4] = 3;
  Store("K72-STATUS", kp::RegistryValue::Binary(status));
  std::vector<uint8_t> read(164, kFill);
  EXPECT_EQ(K72Tb_RdPrinterStatus(printer_, read.data(), 164, 1, 0), 1);
  ExpectStatusDefaults(read.data());
}

TEST_F(PrinterRecordsTest, AWriteStoresTheBufferAsItIs) {
  std::vector<uint8_t> record(872);
  // i * 31 cut to a byte makes a pattern in which a shifted or missing byte would show.
  for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i * 31);
  record[4] = 9;  // any version byte is stored
  EXPECT_EQ(K72Tb_RdPrinterSettings(printer_, record.data(), 872, 0, 1), 1);
  kp::RegistryValue value;
  ASSERT_EQ(Stored("K72-SETTINGS", &value), 0u);
  EXPECT_EQ(value.type, kp::kRegBinary);
  EXPECT_EQ(value.data, record);

  // The usual change: read, modify a field, write back with read off.
  K72PrinterStatus status;
  std::memset(&status, 0, sizeof status);
  ASSERT_EQ(K72Tb_RdPrinterStatus(printer_, &status, sizeof status, 1, 0), 1);
  status.lastJobNumber = 7;
  status.jobStatus[7] = 0x03;
  ASSERT_EQ(K72Tb_RdPrinterStatus(printer_, &status, sizeof status, 0, 1), 1);
  K72PrinterStatus again;
  // Filled with 0xEE so that any byte the read skipped would differ from what was written.
  std::memset(&again, 0xEE, sizeof again);
  ASSERT_EQ(K72Tb_RdPrinterStatus(printer_, &again, sizeof again, 1, 0), 1);
  EXPECT_EQ(std::memcmp(&again, &status, sizeof status), 0);
  EXPECT_EQ(again.confirmedJobNumber, 255);
  EXPECT_STREQ(again.firmwareVersion, "V-.--");

  // Read and write in one call: the defaults are read and stored.
  ASSERT_EQ(kp::DeletePrinterData(printer_, "K72-DRIVER", "K72-SETTINGS"), 0u);
  std::vector<uint8_t> both(872, 0);
  EXPECT_EQ(K72Tb_RdPrinterSettings(printer_, both.data(), 872, 1, 1), 1);
  ASSERT_EQ(Stored("K72-SETTINGS", &value), 0u);
  EXPECT_EQ(value.data, both);
}

// A printer that cannot be read or written is a failure, not a default record: written back
// by a read-modify-write, defaults would wipe the stored job table.
TEST_F(PrinterRecordsTest, AnUnusablePrinterFailsInsteadOfGivingDefaults) {
  // A valid status record of 0x33 bytes with version 4, so that a read gives back what is stored
  // rather than the defaults.
  std::vector<uint8_t> stored(164, 0x33);
  stored[4] = 4;
  Store("K72-STATUS", kp::RegistryValue::Binary(stored));

  // A use-only handle can read the record, but a write with it fails with kErrorAccessDenied.
  K72PrinterHandle *reader = kp::OpenPrinter(kPrinter, kp::kPrinterAccessUse);
  ASSERT_NE(reader, nullptr);
  std::vector<uint8_t> buffer(164, kFill);
  EXPECT_EQ(K72Tb_RdPrinterStatus(reader, buffer.data(), 164, 1, 0), 1);
  EXPECT_EQ(buffer, stored);
  EXPECT_EQ(K72Tb_RdPrinterStatus(reader, buffer.data(), 164, 0, 1), 0)
      << "a handle without administer rights cannot store";
  EXPECT_EQ(kp::LastError(), kp::kErrorAccessDenied);
  ASSERT_TRUE(kp::ClosePrinter(reader));

  buffer.assign(164, kFill);
  // A closed handle fails the read and leaves the buffer alone; it must not give the defaults.
  EXPECT_EQ(K72Tb_RdPrinterStatus(reader, buffer.data(), 164, 1, 0), 0) << "a closed handle";
  EXPECT_EQ(buffer, std::vector<uint8_t>(164, kFill));

  // After the printer is deleted, reads and writes on the old handle fail with
  // kErrorPrinterDeleted and leave the buffers untouched.
  ASSERT_TRUE(kp::DeletePrinter(printer_));
  std::vector<uint8_t> settings(872, kFill);
  EXPECT_EQ(K72Tb_RdPrinterSettings(printer_, settings.data(), 872, 1, 0), 0);
  EXPECT_EQ(settings, std::vector<uint8_t>(872, kFill));
  EXPECT_EQ(K72Tb_RdPrinterStatus(printer_, buffer.data(), 164, 1, 0), 0);
  EXPECT_EQ(kp::LastError(), kp::kErrorPrinterDeleted);
  EXPECT_EQ(K72Tb_RdPrinterStatus(printer_, buffer.data(), 164, 0, 1), 0);
  EXPECT_EQ(buffer, std::vector<uint8_t>(164, kFill));
}

TEST_F(PrinterRecordsTest, TheRecordsAndPrinterInformationWorkFromC) {
  // Covers the C calling path: open through the platform, read the defaults, step the last job
  // number from 0 to 1 and write it back, read the level-2 information, and take the name from the
  // handle.
  EXPECT_EQ(k72_records_from_c(kPrinter), 1);
}

}  // namespace
