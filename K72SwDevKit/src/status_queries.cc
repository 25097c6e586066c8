// What the status record tells applications without talking to the printer: status word and
// age, job bits, the last confirmed job and the firmware text; plus status decoding, the
// burn-time estimate and the driver's version text.
#include <cstring>

#include "K72Platform/folders.h"
#include "K72Platform/last_error.h"
#include "K72SDK.h"
#include "K72TB.h"
#include "printer_check.h"
#include "status_record.h"

namespace k72::sdk {
namespace {

// The age reported when the record's timestamp is 0.
constexpr uint32_t kNeverUpdated = 0xFFFFFFFFu;

// The system folder as the platform names it to programs; the path helper resolves it (and
// what is appended to it) inside the machine without regard to letter case.
constexpr char kSystemDirectory[] = "C:\\WINDOWS\\system32";
constexpr char kDriverVersionFile[] = "SPOOL\\DRIVERS\\W32X86\\3\\K72RC.dll";
constexpr int32_t kMaxPath = 260;

}  // namespace
}  // namespace k72::sdk

// Marks the record's status as read and writes the record back, because the callback returns true.
// Returns 0 with kErrorCantOpen for a refused printer, an unread record or an exception.
extern "C" uint32_t K72Sdk_PmGetPrinterStatus(const char *printerName, uint32_t *age) {
  using namespace k72::sdk;
  try {
    uint32_t status = 0;
    const bool read =
        IsK72Printer(printerName) && WithStatusRecord(printerName, [&](K72PrinterStatus &record) {
          // age may be null; it is written only when the record was read.
          if (age != nullptr)
            *age = record.statusTimeStamp == 0 ? kNeverUpdated
                                               : K72Tb_LtTimGetAgeMs(record.statusTimeStamp);
          record.statusRead = 1;
          status = record.printerStatus;
          return true;
        });
    if (!read) {
      k72::platform::SetLastError(k72::platform::kErrorCantOpen);
      return 0;
    }
    return status;
  } catch (...) {
    k72::platform::SetLastError(k72::platform::kErrorCantOpen);
    return 0;
  }
}

// Reads without writing back. Returns 0 for a null name, a job number outside the table, an unread
// record or an exception.
extern "C" uint32_t K72Sdk_PmGetJobStatus(const char *printerName, uint8_t jobNumber) {
  using namespace k72::sdk;
  if (printerName == nullptr || jobNumber >= K72TB_JOB_NUMBERS) return 0;
  try {
    uint32_t bits = 0;
    WithStatusRecord(printerName, [&](K72PrinterStatus &record) {
      bits = record.jobStatus[jobNumber];
      return false;
    });
    return bits;
  } catch (...) {
    return 0;
  }
}

extern "C" uint8_t K72Sdk_PmGetJobNrConfirmed(const char *printerName) {
  using namespace k72::sdk;
  // K72_JOB_NONE also stands for a null name, an unread record or an exception.
  if (printerName == nullptr) return K72_JOB_NONE;
  try {
    uint8_t confirmed = K72_JOB_NONE;
    WithStatusRecord(printerName, [&](K72PrinterStatus &record) {
      confirmed = record.confirmedJobNumber;
      return false;
    });
    return confirmed;
  } catch (...) {
    return K72_JOB_NONE;
  }
}

// Returns the stored text's length whatever size allows. text is written only when it is non-null
// and size is positive, and 0 comes back when the record is not read.
extern "C" int K72Sdk_PmGetFwVersion(const char *printerName, char *text, int32_t size) {
  using namespace k72::sdk;
  if (printerName == nullptr) return 0;
  try {
    int length = 0;
    WithStatusRecord(printerName, [&](K72PrinterStatus &record) {
      // The stored text is read within its field even when its terminator is missing.
      length = static_cast<int>(strnlen(record.firmwareVersion, sizeof record.firmwareVersion));
      if (text != nullptr && size > 0) K72Tb_LsStrCpy(text, size, record.firmwareVersion, length);
      return false;
    });
    return length;
  } catch (...) {
    return 0;
  }
}

extern "C" int K72Sdk_GpExpandStatus(uint32_t status, uint32_t *wholeStatus, int32_t *byte2Value,
                                     uint32_t *byte1Bits, uint8_t *byte3) {
  // Low byte first: status 0x11223344 becomes 44 33 22 11.
  const uint8_t bytes[4] = {static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8),
                            static_cast<uint8_t>(status >> 16), static_cast<uint8_t>(status >> 24)};
  return K72Tb_LcGetStatusInfo(bytes, 4, wholeStatus, byte2Value, byte1Bits, byte3) != 0 ? 1 : 0;
}

extern "C" int K72Sdk_GpCalcEstBurnTime(int32_t extended, int32_t a, int32_t b) {
  return K72Tb_LcGetEstBurnTime(extended, a, b);
}

// Builds the driver file's path under the system folder, maps it to a host path and writes
// "R<release> V<version>", followed by the beta text and " (BETA)" for beta builds; parts the file
// lacks are left out. Returns 1 once the version info opened, even when text stays empty, and 0
// for a null text, version info that does not open, or an exception.
extern "C" int K72Sdk_GpGetVersion(char *text, int32_t size) {
  using namespace k72::sdk;
  if (text == nullptr) return 0;
  try {
    char path[kMaxPath] = "";
    K72Tb_LsStrCat(path, kMaxPath, kSystemDirectory, -1);
    K72Tb_LsStrCat(path, kMaxPath, "\\", -1);
    K72Tb_LsStrCat(path, kMaxPath, kDriverVersionFile, -1);
    const std::string host = k72::platform::HostPath(path).string();
    K72VersionInfo *info = K72Tb_LvInit(host.c_str());
    if (info == nullptr) return 0;
    // text is emptied first because every part is appended.
    K72Tb_LsStrCpy(text, size, "", -1);
    if (const char *release = K72Tb_LvGetRelease(info)) {
      K72Tb_LsStrCat(text, size, "R", -1);
      K72Tb_LsStrCat(text, size, release, -1);
      K72Tb_LsStrCat(text, size, " ", -1);
    }
    if (const char *version = K72Tb_LvGetVersion(info)) {
      K72Tb_LsStrCat(text, size, "V", -1);
      K72Tb_LsStrCat(text, size, version, -1);
    }
    const char *beta = K72Tb_LvGetBeta(info);
    if (K72Tb_LvIsBeta(info) && beta != nullptr) {
      K72Tb_LsStrCat(text, size, beta, -1);
      K72Tb_LsStrCat(text, size, " (BETA)", -1);
    }
    // Released only after all its strings have been copied into text.
    K72Tb_LvExit(info);
    return 1;
  } catch (...) {
    return 0;
  }
}
