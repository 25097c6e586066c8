/*
 * Checks the SDK's status, job, firmware, refusal and version queries against records written
 * straight into a temporary machine, with no port monitor running. StoreStatus lays out a status
 * record byte by byte and stores it for "Till", so each test fixes the exact values the queries
 * must return. Queries on "Office", on an unknown name or on null must be refused with error 1011
 * and must leave that printer's record alone. The last tests check the status and burn-time
 * helpers and the driver version text built from a versioned library file.
 */
#include <cstring>
#include <string>
#include <vector>

#include "K72Platform/K72Platform.h"
#include "K72Platform/file_version.h"
#include "K72Platform/machine.h"
#include "K72Platform/tick.h"
#include "sdk_test_machine.h"

namespace k72::sdk::testing {
namespace {

// "Till" uses the K-72 driver and "Office" uses another driver, so "Office" is the printer the
// status queries refuse.
class StatusQueries : public SdkMachine {
 protected:
  void SetUp() override {
    SdkMachine::SetUp();
    AddPrinter("Till");
    AddPrinter("Office", "Generic Text Only");
  }
  // A status record as the port monitor writes it.
  void StoreStatus(uint32_t status, uint32_t stamp, const char *firmware, uint8_t confirmed) {
    // Layout of the record: size at 0, version at 4, status at 8, job slots from 12, confirmed job
    // at 137, firmware text at 138 and time stamp at 152, so firmware may hold at most 13
    // characters plus its terminator.
    std::vector<uint8_t> record(164, 0);
    PutLe32(record, 0, 164);
    record[4] = 4;
    PutLe32(record, 8, status);
    // Job slots take four bytes each from offset 12, so job 5 sits at 12 + 4*5 = 32.
    PutLe32(record, 12 + 4 * 5, 0x1F);
    record[137] = confirmed;
    std::memcpy(&record[138], firmware, std::strlen(firmware) + 1);
    PutLe32(record, 152, stamp);
    StoreRecord("Till", "K72-STATUS", record);
  }
};

TEST_F(StatusQueries, ANeverWrittenStatusIsZeroAndStale) {
  uint32_t age = 0;
  EXPECT_EQ(K72Sdk_PmGetPrinterStatus("Till", &age), 0u);
  EXPECT_EQ(age, 0xFFFFFFFFu);
  EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed("Till"), 255);
  char text[64];
  EXPECT_EQ(K72Sdk_PmGetFwVersion("Till", text, sizeof text), 5);
  EXPECT_STREQ(text, "V-.--");
  // Reading marks the status as read, and so stores the record.
  std::vector<uint8_t> record = StoredRecord("Till", "K72-STATUS");
  ASSERT_EQ(record.size(), 164u);
  // Byte 156 is the read flag, so the first read creates the whole 164-byte record.
  EXPECT_EQ(record[156], 1);
}

TEST_F(StatusQueries, StatusAgeJobBitsAndFirmware) {
  // The stamp lies 250 ticks in the past, so the age is at least 250; the 5000 limit leaves room
  // for a slow machine.
  StoreStatus(0x1255FF80u, platform::TickCount() - 250, "V1.23 K72", 5);
  uint32_t age = 0;
  EXPECT_EQ(K72Sdk_PmGetPrinterStatus("Till", &age), 0x1255FF80u);
  EXPECT_GE(age, 250u);
  EXPECT_LT(age, 5000u);
  EXPECT_EQ(K72Sdk_PmGetPrinterStatus("Till", nullptr), 0x1255FF80u);
  EXPECT_EQ(K72Sdk_PmGetJobStatus("Till", 5), 0x1Fu);
  // Only slot 5 was filled, so job 6 answers 0.
  EXPECT_EQ(K72Sdk_PmGetJobStatus("Till", 6), 0u);
  EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed("Till"), 5);

  char text[4] = {'x', 'x', 'x', 'x'};
  // A 4-byte buffer holds "V1." and its terminator, while the return value is still the full 9
  // characters of "V1.23 K72".
  EXPECT_EQ(K72Sdk_PmGetFwVersion("Till", text, 4), 9);  // cut, but the full length answered
  EXPECT_STREQ(text, "V1.");
  EXPECT_EQ(K72Sdk_PmGetFwVersion("Till", nullptr, 0), 9);
  EXPECT_EQ(K72Sdk_PmGetFwVersion("Till", text, 0), 9);
}

TEST_F(StatusQueries, RefusedPrintersAndBadNumbers) {
  StoreStatus(0x80, platform::TickCount(), "V1.23", 5);
  for (const char *name : {"Office", "Nobody", static_cast<const char *>(nullptr)}) {
    SCOPED_TRACE(name ? name : "(null)");
    K72Pf_SetLastError(0);
    uint32_t age = 7;
    EXPECT_EQ(K72Sdk_PmGetPrinterStatus(name, &age), 0u);
    // Every refusal sets 1011 and leaves age at the 7 it was given.
    EXPECT_EQ(K72Pf_GetLastError(), 1011u);
    EXPECT_EQ(age, 7u);
    EXPECT_EQ(K72Sdk_PmIsSpoolerEmpty(name), 0);
    EXPECT_EQ(K72Sdk_PmGetSpoolerJobCount(name), -1);
    EXPECT_EQ(K72Sdk_PmClearSpooler(name), 0);
    char text[K72_PROPERTIES_SIZE];
    EXPECT_EQ(K72Sdk_PmGetProperties(name, text, sizeof text), -2);
  }
  // The job, confirmation and firmware queries run no printer check.
  EXPECT_EQ(K72Sdk_PmGetJobStatus("Till", 31), 0u);
  EXPECT_EQ(K72Sdk_PmGetJobStatus("Till", 255), 0u);
  EXPECT_EQ(K72Sdk_PmGetJobStatus(nullptr, 5), 0u);
  EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed(nullptr), 255);
  EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed("Nobody"), 255);
  EXPECT_EQ(K72Sdk_PmGetFwVersion("Nobody", nullptr, 0), 0);
  EXPECT_EQ(K72Sdk_PmGetJobNrConfirmed("Office"), 255);  // no record stored: the defaults
  // A refused printer's record is not touched.
  EXPECT_TRUE(StoredRecord("Office", "K72-STATUS").empty());
}

TEST_F(StatusQueries, ExpandStatusAndBurnTimeForwardToTheToolbox) {
  uint32_t whole = 0, bits = 0;
  int32_t byte2 = 0;
  uint8_t byte3 = 0;
  EXPECT_EQ(K72Sdk_GpExpandStatus(0xFF563F00u, &whole, &byte2, &bits, &byte3), 1);
  EXPECT_EQ(whole, 0xFF563F00u);
  // Byte 2 of the word is 0x56 = 86, and it comes back as -42, which is 128 less.
  EXPECT_EQ(byte2, -42);
  EXPECT_EQ(bits, 31u);
  EXPECT_EQ(byte3, 0xFF);
  EXPECT_EQ(K72Sdk_GpExpandStatus(0, nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(K72Sdk_GpCalcEstBurnTime(1, 60, 26), 371);
}

TEST_F(StatusQueries, DriverVersionFromTheConfigurationLibrary) {
  char text[32] = "untouched";
  // No library file exists yet, so the buffer stays untouched.
  EXPECT_EQ(K72Sdk_GpGetVersion(text, sizeof text), 0);  // no K72RC.dll installed
  EXPECT_STREQ(text, "untouched");
  EXPECT_EQ(K72Sdk_GpGetVersion(nullptr, 10), 0);

  // The library goes into the machine's driver-version folder, and every case rewrites the same
  // file.
  const auto library = platform::MachinePath(root_, platform::kDriverVersionFolder) / "K72RC.dll";
  std::filesystem::create_directories(library.parent_path());
  struct Case {
    const char *file_version;
    int32_t size;
    const char *text;
  };
  // A fourth version field of 2 adds "b (BETA)", and a 6-byte buffer keeps "R1 V1" plus its
  // terminator.
  static constexpr Case kCases[] = {
      {"1, 1, 8, 0", 32, "R1 V1.08"},
      {"1, 1, 8, 2", 32, "R1 V1.08b (BETA)"},
      {"1, 1, 8, 2", 6, "R1 V1"},  // every append is cut to the buffer
  };
  for (const Case &c : kCases) {
    SCOPED_TRACE(c.file_version);
    ASSERT_TRUE(platform::WriteVersionedFile(library, c.file_version));
    EXPECT_EQ(K72Sdk_GpGetVersion(text, c.size), 1);
    EXPECT_STREQ(text, c.text);
  }
}

}  // namespace
}  // namespace k72::sdk::testing
